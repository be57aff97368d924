// Every transaction of the open statement, with filter tabs, a search, flags on the rows whose printed
// running balance disagrees, and inline correction of a row's date, description, amount and direction.
import { useState } from 'react';
import { formatCents, formatCentsInput, humanizeMessage } from '../pageText.js';
import { checkRowEdit } from '../statement/corrections.js';
import { discrepanciesByRow, filterCounts, visibleRows } from '../statement/ledgerRows.js';

const TABS = [
  { filter: 'all', label: 'All' },
  { filter: 'discrepancies', label: 'Flagged' },
  { filter: 'credits', label: 'Credits' },
  { filter: 'debits', label: 'Debits' },
];

function FilterTabs({ filter, counts, onFilterChange }) {
  return (
    <div className="ledger-tabs" role="tablist" aria-label="Filter transactions">
      {TABS.map((tab) => {
        const selected = tab.filter === filter;
        const classes = ['ledger-tab'];
        if (selected) classes.push('active');
        if (tab.filter === 'discrepancies' && counts.discrepancies > 0) classes.push('ledger-tab-alert');
        return (
          <button
            key={tab.filter}
            type="button"
            role="tab"
            aria-selected={selected ? 'true' : 'false'}
            className={classes.join(' ')}
            data-filter={tab.filter}
            onClick={() => onFilterChange(tab.filter)}
          >
            {`${tab.label} (${counts[tab.filter]})`}
          </button>
        );
      })}
    </div>
  );
}

function RowTags({ transaction, discrepancy }) {
  return (
    <span className="ledger-tags">
      {transaction.section ? <span className="tag">{transaction.section}</span> : null}
      <span className="tag">{`p.${transaction.page}`}</span>
      {transaction.checkNumber ? <span className="tag">{`Check #${transaction.checkNumber}`}</span> : null}
      {transaction.reference ? <span className="tag">{`Ref ${transaction.reference}`}</span> : null}
      {transaction.edited ? <span className="tag tag-edited">Edited</span> : null}
      {discrepancy ? (
        <span className="tag tag-mismatch">{`Balance Mismatch (${formatCents(discrepancy.deltaCents, true)})`}</span>
      ) : null}
    </span>
  );
}

const EDITABLE_CELLS = {
  date: { title: 'Double-click to edit date', label: 'Edit transaction date' },
  description: { title: 'Double-click to edit description', label: 'Edit transaction description' },
  amount: { title: 'Double-click to edit amount', label: 'Edit transaction amount' },
};

// A cell the user corrects in place: `shown` while the row is read, an edit field of `field` while it is
// edited; `children` follow either way.
function EditableCell({ field, edit, onStartEdit, onEditText, onEditKey, className, inputClassName, shown, children }) {
  const { title, label } = EDITABLE_CELLS[field];
  return (
    <td className={className} title={title} onDoubleClick={onStartEdit}>
      {edit ? (
        <input
          className={inputClassName ? `ledger-input ${inputClassName}` : 'ledger-input'}
          aria-label={label}
          value={edit[field]}
          autoFocus={field === 'amount'}
          onChange={(event) => onEditText(field, event.target.value)}
          onKeyDown={onEditKey}
        />
      ) : (
        shown
      )}
      {children}
    </td>
  );
}

export default function LedgerTable({
  transactions,
  discrepancyRows,
  hasRunningBalance,
  filter,
  onFilterChange,
  highlightedRowIndex,
  onSaveTransaction,
  onFlipDirection,
}) {
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState(null); // { index, date, description, amount } while a row is edited
  const [inlineError, setInlineError] = useState(null);

  const byRow = discrepanciesByRow(discrepancyRows);
  const counts = filterCounts(transactions, discrepancyRows);
  const rows = visibleRows(transactions, discrepancyRows, filter, search);
  const columnCount = hasRunningBalance ? 7 : 6;

  const startEdit = (index) => {
    const transaction = transactions[index];
    setEditing({
      index,
      date: transaction.date ?? '',
      description: transaction.description ?? '',
      amount: formatCentsInput(transaction.amountCents),
    });
    setInlineError(null);
  };
  const cancelEdit = () => {
    setEditing(null);
    setInlineError(null);
  };
  const saveEdit = () => {
    if (editing === null) return;
    const checked = checkRowEdit(editing);
    if (checked.error) {
      setInlineError(checked.error);
      return;
    }
    onSaveTransaction(editing.index, checked.correction);
    setEditing(null);
    setInlineError(null);
  };
  const editKeys = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      saveEdit();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancelEdit();
    }
  };
  const editText = (field, value) => setEditing((current) => ({ ...current, [field]: value }));

  return (
    <section className="ledger panel" aria-label="Transactions">
      <div className="ledger-toolbar">
        <FilterTabs filter={filter} counts={counts} onFilterChange={onFilterChange} />
        <span className="ledger-hint">Double-click a cell to correct it. Totals update as you type.</span>
        <input
          type="search"
          className="ledger-search"
          placeholder="Search payee, memo, or check number"
          aria-label="Search transactions"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>
      {inlineError ? (
        <div className="banner banner-error ledger-error" role="alert">
          <p className="banner-text">{inlineError}</p>
          <div className="banner-actions">
            <button type="button" className="button" onClick={() => setInlineError(null)}>
              Dismiss
            </button>
          </div>
        </div>
      ) : null}
      <div className="ledger-scroll">
        <table className="ledger-table">
          <colgroup>
            <col style={{ width: 46 }} />
            <col style={{ width: 116 }} />
            <col />
            <col style={{ width: 84 }} />
            <col style={{ width: 136 }} />
            {hasRunningBalance ? <col style={{ width: 136 }} /> : null}
            <col style={{ width: 116 }} />
          </colgroup>
          <thead>
            <tr>
              <th scope="col" className="numeric">
                #
              </th>
              <th scope="col">Date</th>
              <th scope="col">Description</th>
              <th scope="col">Type</th>
              <th scope="col" className="numeric">
                Amount
              </th>
              {hasRunningBalance ? (
                <th scope="col" className="numeric">
                  Running Balance
                </th>
              ) : null}
              <th scope="col">Edit</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={columnCount} className="ledger-empty">
                  No transactions match this filter.
                </td>
              </tr>
            ) : null}
            {rows.map(({ transaction, index }) => {
              const discrepancy = byRow.get(index);
              const edit = editing?.index === index ? editing : null;
              const classes = ['ledger-row'];
              if (discrepancy) classes.push('ledger-row-flagged');
              else if (transaction.edited) classes.push('ledger-row-edited');
              if (index === highlightedRowIndex) classes.push('ledger-row-highlighted');
              const credit = transaction.amountCents >= 0;
              const cellEditing = {
                edit,
                onStartEdit: () => startEdit(index),
                onEditText: editText,
                onEditKey: editKeys,
              };
              return (
                <tr
                  key={index}
                  id={`ledger-row-${index}`}
                  className={classes.join(' ')}
                  data-discrepancy={discrepancy ? 'true' : 'false'}
                >
                  <td className="numeric mono ledger-index">{index + 1}</td>
                  <EditableCell field="date" shown={transaction.date} className="mono" inputClassName="mono" {...cellEditing} />
                  <EditableCell
                    field="description"
                    shown={<span className="ledger-description">{transaction.description}</span>}
                    {...cellEditing}
                  >
                    <RowTags transaction={transaction} discrepancy={discrepancy} />
                    {discrepancy ? (
                      <span className="ledger-discrepancy-detail">{humanizeMessage(discrepancy.message)}</span>
                    ) : null}
                  </EditableCell>
                  <td>
                    <button
                      type="button"
                      className={`direction-switch direction-${transaction.direction === 'debit' ? 'debit' : 'credit'}`}
                      title="Switch between credit and debit"
                      onClick={() => onFlipDirection(index)}
                    >
                      {credit ? 'CR +' : 'DR \u2212'}
                    </button>
                  </td>
                  <EditableCell
                    field="amount"
                    shown={formatCents(transaction.amountCents, true)}
                    className={`numeric amount ${credit ? 'amount-credit' : 'amount-debit'}`}
                    inputClassName="amount numeric"
                    {...cellEditing}
                  />
                  {hasRunningBalance ? (
                    <td className="numeric amount">
                      {transaction.runningBalanceCents === null || transaction.runningBalanceCents === undefined
                        ? '\u2014'
                        : formatCents(transaction.runningBalanceCents)}
                    </td>
                  ) : null}
                  <td>
                    <div className="ledger-edit-buttons">
                    {edit ? (
                      <>
                        <button type="button" className="button button-primary button-small" onClick={saveEdit}>
                          Save
                        </button>
                        <button type="button" className="button button-small" onClick={cancelEdit}>
                          Cancel
                        </button>
                      </>
                    ) : (
                      <button type="button" className="button button-small" onClick={() => startEdit(index)}>
                        Edit
                      </button>
                    )}
                    </div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </section>
  );
}
