// Renders the workbench into the page's root element.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import WorkbenchApp from './WorkbenchApp.jsx';
import './styles.css';

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <WorkbenchApp />
  </StrictMode>,
);
