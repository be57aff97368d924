// Renders the workbench, with the live region its results are read out through, into the page's root element.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import WorkbenchApp from './WorkbenchApp.jsx';
import { LiveAnnouncer } from './ui/LiveAnnouncer.jsx';
import './styles.css';

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <LiveAnnouncer>
      <WorkbenchApp />
    </LiveAnnouncer>
  </StrictMode>,
);
