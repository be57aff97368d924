// Every transaction of the open statement, with filter tabs, a search, flags on the rows whose printed
// running balance disagrees, and inline correction of a row's date, description, amount and direction.
// Only the rows in and near the window are in the document, so a statement of tens of thousands of rows opens,
// searches and edits as quickly as a short one.
import { memo, startTransition, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useWindowVirtualizer } from '@tanstack/react-virtual';
import { formatCents, formatCentsInput, humanizeMessage } from '../pageText.js';
import { CORRECTION_MESSAGES, checkRowEdit } from '../statement/corrections.js';
import { discrepanciesByRow, filterCounts, prepareSearchTexts, rowTagTexts, visibleRows } from '../statement/ledgerRows.js';
import { useAnnounce } from './LiveAnnouncer.jsx';

const TABS = [
  { filter: 'all', label: 'All' },
  { filter: 'discrepancies', label: 'Flagged' },
  { filter: 'credits', label: 'Credits' },
  { filter: 'debits', label: 'Debits' },
];

// A row of one description line and its tags; rows are measured once drawn, this only places the rest.
const ROW_HEIGHT_ESTIMATE_PX = 59;
// Rows drawn beyond each edge of the window: a month's statement is drawn whole (the browser's own find
// sees all of it), a long one keeps about a hundred rows in the document, and Tab always finds the next row.
const ROWS_BEYOND_VIEW = 40;
// Right after a search keystroke only the rows in view (and these few beyond) are drawn, so that the result is
// painted without waiting for rows out of sight; the others follow in the first idle moment after that frame.
const ROWS_BEYOND_VIEW_WHILE_TYPING = 2;
// How long the rows beyond the view wait at most for an idle moment (and without idle callbacks, at all).
const IDLE_WAIT_LIMIT_MS = 150;
// A jumped-to row is scrolled to once the ledger has drawn the filter the jump set.
const JUMP_SCROLL_DELAY_MS = 30;
const EDIT_ERROR_ID = 'ledger-edit-error';
// The window's height before it is measured, when the table is drawn outside a browser.
const UNMEASURED_WINDOW_HEIGHT_PX = 900;
// Layout effects where there is a layout; drawn to text outside a browser, the table has none.
const useLayoutEffectInBrowser = typeof document === 'undefined' ? useEffect : useLayoutEffect;

function FilterTabs({ filter, counts, onFilterChange, listRef }) {
  return (
    <div className="ledger-tabs" role="tablist" aria-label="Filter transactions" ref={listRef}>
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

const TAG_CLASSES = { edited: 'tag tag-edited', mismatch: 'tag tag-mismatch' };

function RowTags({ transaction, discrepancy }) {
  return (
    <span className="ledger-tags">
      {rowTagTexts(transaction, discrepancy).map((tag) => (
        <span key={tag.kind} className={TAG_CLASSES[tag.kind] ?? 'tag'}>
          {tag.text}
        </span>
      ))}
    </span>
  );
}

const EDITABLE_CELLS = {
  date: { title: 'Double-click to edit date', label: 'Edit transaction date' },
  description: { title: 'Double-click to edit description', label: 'Edit transaction description' },
  amount: { title: 'Double-click to edit amount', label: 'Edit transaction amount' },
};

// The field of the edit texts that a save refused, by its message.
const fieldOfError = (message) => Object.keys(CORRECTION_MESSAGES).find((field) => CORRECTION_MESSAGES[field] === message) ?? null;

// One edit field. It keeps what is typed itself, so a keystroke redraws this field only; the texts also go to
// the table's record of the edit, which outlives the field when the row scrolls away or is filtered out.
function EditField({ field, texts, invalid, className, onEditKey }) {
  const [text, setText] = useState(() => texts.current[field]);
  return (
    <input
      className={className ? `ledger-input ${className}` : 'ledger-input'}
      aria-label={EDITABLE_CELLS[field].label}
      aria-invalid={invalid ? 'true' : undefined}
      aria-describedby={invalid ? EDIT_ERROR_ID : undefined}
      data-field={field}
      value={text}
      onChange={(event) => {
        texts.current[field] = event.target.value;
        setText(event.target.value);
      }}
      onKeyDown={onEditKey}
    />
  );
}

// A cell the user corrects in place: `shown` while the row is read, an edit field of `field` while it is
// edited; `children` follow either way.
function EditableCell({ field, row, className, inputClassName, shown, children }) {
  const { edit, index, editTexts, invalidField, onStartEdit, onEditKey } = row;
  return (
    <td className={className} title={EDITABLE_CELLS[field].title} onDoubleClick={() => onStartEdit(index)}>
      {edit ? (
        <EditField field={field} texts={editTexts} invalid={invalidField === field} className={inputClassName} onEditKey={onEditKey} />
      ) : (
        shown
      )}
      {children}
    </td>
  );
}

const sameFields = (a, b) => {
  if (a === b) return true;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
};

// A re-check hands back every row as a new record: a row whose fields did not change is not drawn again.
const sameRowProps = (before, after) =>
  Object.keys(after).every((key) =>
    key === 'transaction' ? sameFields(before.transaction, after.transaction) : Object.is(before[key], after[key]),
  );

const FOCUS_SELECTORS = {
  amount: 'input[data-field="amount"]',
  edit: 'button[data-action="edit"]',
  row: null,
};

const LedgerRow = memo(function LedgerRow(row) {
  const {
    transaction,
    index,
    position,
    discrepancy,
    highlighted,
    edit,
    hasRunningBalance,
    focusTarget,
    measureRef,
    onFocusDone,
    onStartEdit,
    onCancelEdit,
    onSaveEdit,
    onFlipDirection,
  } = row;
  const rowRef = useRef(null);
  const setRowElement = useCallback(
    (element) => {
      rowRef.current = element;
      measureRef(element);
    },
    [measureRef],
  );

  // Focus asked for this row (after an edit starts or ends, or a jump) lands once the row is drawn.
  useLayoutEffectInBrowser(() => {
    if (focusTarget === null || rowRef.current === null) return;
    const selector = FOCUS_SELECTORS[focusTarget];
    const element = selector === null ? rowRef.current : rowRef.current.querySelector(selector);
    // A jump scrolls on its own; focus must not cut its smooth scroll short.
    element?.focus({ preventScroll: focusTarget === 'row' });
    onFocusDone(focusTarget);
  }, [focusTarget, onFocusDone]);

  const number = index + 1;
  const classes = ['ledger-row'];
  if (discrepancy) classes.push('ledger-row-flagged');
  else if (transaction.edited) classes.push('ledger-row-edited');
  if (highlighted) classes.push('ledger-row-highlighted');
  const credit = transaction.amountCents >= 0;
  return (
    <tr
      id={`ledger-row-${index}`}
      className={classes.join(' ')}
      data-discrepancy={discrepancy ? 'true' : 'false'}
      data-index={position}
      aria-rowindex={position + 2}
      aria-current={highlighted ? 'true' : undefined}
      tabIndex={highlighted ? -1 : undefined}
      ref={setRowElement}
      onKeyDown={
        edit
          ? (event) => {
              if (event.key !== 'Escape') return;
              event.preventDefault();
              onCancelEdit();
            }
          : undefined
      }
    >
      <td className="numeric mono ledger-index">{number}</td>
      <EditableCell field="date" row={row} shown={transaction.date} className="mono" inputClassName="mono" />
      <EditableCell field="description" row={row} shown={<span className="ledger-description">{transaction.description}</span>}>
        <RowTags transaction={transaction} discrepancy={discrepancy} />
        {discrepancy ? <span className="ledger-discrepancy-detail">{humanizeMessage(discrepancy.message)}</span> : null}
      </EditableCell>
      <td>
        <button
          type="button"
          className={`direction-switch direction-${transaction.direction === 'debit' ? 'debit' : 'credit'}`}
          title="Switch between credit and debit"
          // The name begins with the face's own letters, so a voice-control user can say what is shown.
          aria-label={credit ? `CR, row ${number}: credit, switch to debit` : `DR, row ${number}: debit, switch to credit`}
          onClick={() => onFlipDirection(index)}
        >
          {credit ? 'CR +' : 'DR \u2212'}
        </button>
      </td>
      <EditableCell
        field="amount"
        row={row}
        shown={formatCents(transaction.amountCents, true)}
        className={`numeric amount ${credit ? 'amount-credit' : 'amount-debit'}`}
        inputClassName="amount numeric"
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
              <button type="button" className="button button-primary button-small" onClick={onSaveEdit}>
                Save
              </button>
              <button type="button" className="button button-small" onClick={onCancelEdit}>
                Cancel
              </button>
            </>
          ) : (
            <button
              type="button"
              className="button button-small"
              data-action="edit"
              aria-label={`Edit row ${number}`}
              onClick={() => onStartEdit(index)}
            >
              Edit
            </button>
          )}
        </div>
      </td>
    </tr>
  );
}, sameRowProps);

// Where the first row of the table body stands from the top of the document; the windowed list places its
// rows from there. Blocks above the ledger (banners, the card) change it without the ledger being drawn again.
function useBodyOffset(bodyRef) {
  const [offset, setOffset] = useState(0);
  const measure = useCallback(() => {
    const body = bodyRef.current;
    if (body === null) return;
    const top = Math.round(body.getBoundingClientRect().top + window.scrollY);
    setOffset((current) => (current === top ? current : top));
  }, [bodyRef]);
  useLayoutEffectInBrowser(measure);
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(document.body);
    return () => observer.disconnect();
  }, [measure]);
  return offset;
}

export default function LedgerTable({
  transactions,
  discrepancyRows,
  hasRunningBalance,
  filter,
  onFilterChange,
  highlightedRowIndex,
  jumpRequest = null,
  onSaveTransaction,
  onFlipDirection,
}) {
  const [search, setSearch] = useState('');
  const [rowsBeyondView, setRowsBeyondView] = useState(ROWS_BEYOND_VIEW);
  // The row being edited, or null. `serial` tells one start of an edit from the next on the same row.
  const [editing, setEditing] = useState(null);
  // The three edit texts of the edited row; its fields keep them up to date as the user types.
  const editTexts = useRef({ date: '', description: '', amount: '' });
  const [inlineError, setInlineError] = useState(null);
  // Focus asked for a row that may not be drawn yet: { index, target: "amount" | "edit" | "row" }.
  const [pendingFocus, setPendingFocus] = useState(null);
  const tabsRef = useRef(null);
  const bodyRef = useRef(null);

  const byRow = useMemo(() => discrepanciesByRow(discrepancyRows), [discrepancyRows]);
  const counts = useMemo(() => filterCounts(transactions, discrepancyRows), [transactions, discrepancyRows]);
  const rows = useMemo(
    () => visibleRows(transactions, discrepancyRows, filter, search),
    [transactions, discrepancyRows, filter, search],
  );
  const columnCount = hasRunningBalance ? 7 : 6;

  // The rows' search texts are made in idle moments after the statement arrives, so that the first keystroke
  // of a search in a long statement does not wait for them.
  useEffect(() => {
    if (typeof requestIdleCallback !== 'function') return undefined;
    let pending = requestIdleCallback(function prepare(deadline) {
      pending = prepareSearchTexts(transactions, () => deadline.timeRemaining() > 2) ? null : requestIdleCallback(prepare);
    });
    return () => {
      if (pending !== null) cancelIdleCallback(pending);
    };
  }, [transactions]);

  // A filter or a search is read out as the number of rows it leaves; opening and correcting are read out by the
  // card, so only a change of filter or search speaks here.
  const announce = useAnnounce();
  const announcedView = useRef({ filter, search });
  useEffect(() => {
    const last = announcedView.current;
    if (last.filter === filter && last.search === search) return;
    announcedView.current = { filter, search };
    announce('rows', `${rows.length} of ${transactions.length} transactions shown`);
  }, [announce, filter, search, rows.length, transactions.length]);

  // The callbacks below stay the same for the table's life, so the drawn rows are not drawn again for them;
  // they read the state of the moment through these.
  const latest = useRef(null);
  latest.current = { transactions, editing, onSaveTransaction, onFlipDirection };

  const startEdit = useCallback((index) => {
    const { transactions: list, editing: current } = latest.current;
    // A double-click inside the row being edited selects a word; it must not reset what was typed.
    if (current !== null && current.index === index) return;
    const transaction = list[index];
    if (transaction === undefined) return;
    editTexts.current = {
      date: transaction.date ?? '',
      description: transaction.description ?? '',
      amount: formatCentsInput(transaction.amountCents),
    };
    setEditing({ index, serial: (current?.serial ?? 0) + 1 });
    setInlineError(null);
    setPendingFocus({ index, target: 'amount' });
  }, []);
  const endEdit = useCallback((index) => {
    setEditing(null);
    setInlineError(null);
    setPendingFocus({ index, target: 'edit' });
  }, []);
  const cancelEdit = useCallback(() => {
    const { editing: current } = latest.current;
    if (current !== null) endEdit(current.index);
  }, [endEdit]);
  const saveEdit = useCallback(() => {
    const { editing: current, onSaveTransaction: save } = latest.current;
    if (current === null) return;
    const checked = checkRowEdit(editTexts.current);
    if (checked.error) {
      setInlineError(checked.error);
      return;
    }
    save(current.index, checked.correction);
    endEdit(current.index);
  }, [endEdit]);
  const editKeys = useCallback(
    (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      saveEdit();
    },
    [saveEdit],
  );
  const flip = useCallback((index) => latest.current.onFlipDirection(index), []);
  const focusDone = useCallback(() => setPendingFocus(null), []);

  // The rows beyond the view come back in the first idle moment after the frame that showed a keystroke's
  // result, drawn as a transition that a further keystroke interrupts; a keystroke before then puts them off.
  useEffect(() => {
    if (rowsBeyondView === ROWS_BEYOND_VIEW) return undefined;
    const restore = () => startTransition(() => setRowsBeyondView(ROWS_BEYOND_VIEW));
    let idle = null;
    let timer = null;
    const frame = requestAnimationFrame(() => {
      if (typeof requestIdleCallback === 'function') idle = requestIdleCallback(restore, { timeout: IDLE_WAIT_LIMIT_MS });
      else timer = setTimeout(restore, IDLE_WAIT_LIMIT_MS);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (idle !== null) cancelIdleCallback(idle);
      clearTimeout(timer);
    };
  }, [rowsBeyondView, search]);

  const bodyOffset = useBodyOffset(bodyRef);
  const rowKey = useCallback((position) => rows[position].index, [rows]);
  const virtualizer = useWindowVirtualizer({
    count: rows.length,
    estimateSize: () => ROW_HEIGHT_ESTIMATE_PX,
    overscan: rowsBeyondView,
    scrollMargin: bodyOffset,
    getItemKey: rowKey,
    initialRect: { width: 0, height: typeof window === 'undefined' ? UNMEASURED_WINDOW_HEIGHT_PX : window.innerHeight },
    // Rows measured as they are attached are drawn again once, after the commit, not one by one inside it.
    useFlushSync: false,
  });
  const drawn = virtualizer.getVirtualItems();
  const spaceAbove = drawn.length > 0 ? Math.max(0, drawn[0].start - bodyOffset) : 0;
  const spaceBelow =
    drawn.length > 0 ? Math.max(0, virtualizer.getTotalSize() - (drawn[drawn.length - 1].end - bodyOffset)) : 0;

  // A row asked to take focus that no longer shows (a save cleared the flag under "Flagged"): the current
  // tab takes it, so focus never falls to the page.
  useLayoutEffectInBrowser(() => {
    if (pendingFocus === null || pendingFocus.target === 'row') return;
    if (rows.some((row) => row.index === pendingFocus.index)) return;
    tabsRef.current?.querySelector('[aria-selected="true"]')?.focus();
    setPendingFocus(null);
  }, [pendingFocus, rows]);

  // The jump: the filter is "all" by now; a search that hides the row is cleared so that it can show. The
  // scroll is not called off when the table draws again meanwhile, only when the table goes.
  const jumpDone = useRef(null);
  const jumpTimer = useRef(null);
  useEffect(() => () => window.clearTimeout(jumpTimer.current), []);
  useEffect(() => {
    if (jumpRequest === null || jumpDone.current === jumpRequest) return;
    const position = rows.findIndex((row) => row.index === jumpRequest.index);
    if (position === -1) {
      if (search !== '' && jumpRequest.index >= 0 && jumpRequest.index < transactions.length) setSearch('');
      else jumpDone.current = jumpRequest;
      return;
    }
    jumpDone.current = jumpRequest;
    window.clearTimeout(jumpTimer.current);
    jumpTimer.current = window.setTimeout(() => {
      const reducedMotion = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;
      virtualizer.scrollToIndex(position, { align: 'center', behavior: reducedMotion ? 'auto' : 'smooth' });
      setPendingFocus({ index: jumpRequest.index, target: 'row' });
    }, JUMP_SCROLL_DELAY_MS);
  }, [jumpRequest, rows, search, transactions.length, virtualizer]);

  const invalidField = inlineError === null ? null : fieldOfError(inlineError);
  const shared = {
    hasRunningBalance,
    editTexts,
    measureRef: virtualizer.measureElement,
    onFocusDone: focusDone,
    onStartEdit: startEdit,
    onCancelEdit: cancelEdit,
    onSaveEdit: saveEdit,
    onEditKey: editKeys,
    onFlipDirection: flip,
  };

  return (
    <section className="ledger panel" aria-label="Transactions">
      <div className="ledger-toolbar">
        <FilterTabs filter={filter} counts={counts} onFilterChange={onFilterChange} listRef={tabsRef} />
        <span className="ledger-hint">Double-click a cell to correct it. Totals update as you type.</span>
        <input
          type="search"
          className="ledger-search"
          placeholder="Search payee, memo, or check number"
          aria-label="Search transactions"
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setRowsBeyondView(ROWS_BEYOND_VIEW_WHILE_TYPING);
          }}
        />
      </div>
      {inlineError ? (
        <div className="banner banner-error ledger-error" role="alert">
          <p className="banner-text" id={EDIT_ERROR_ID}>
            {inlineError}
          </p>
          <div className="banner-actions">
            <button type="button" className="button" onClick={() => setInlineError(null)}>
              Dismiss
            </button>
          </div>
        </div>
      ) : null}
      <div className="ledger-scroll">
        <table className="ledger-table" aria-rowcount={Math.max(rows.length, 1) + 1}>
          <caption className="visually-hidden">{`Transactions, ${rows.length} of ${transactions.length} shown`}</caption>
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
            <tr aria-rowindex={1}>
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
          <tbody ref={bodyRef}>
            {rows.length === 0 ? (
              <tr aria-rowindex={2}>
                <td colSpan={columnCount} className="ledger-empty">
                  No transactions match this filter.
                </td>
              </tr>
            ) : null}
            {spaceAbove > 0 ? (
              <tr className="ledger-spacer" aria-hidden="true" style={{ height: spaceAbove }}>
                <td colSpan={columnCount} />
              </tr>
            ) : null}
            {drawn.map((item) => {
              const { transaction, index } = rows[item.index];
              const edit = editing !== null && editing.index === index ? editing : null;
              return (
                <LedgerRow
                  key={index}
                  transaction={transaction}
                  index={index}
                  position={item.index}
                  discrepancy={byRow.get(index)}
                  highlighted={index === highlightedRowIndex}
                  edit={edit}
                  invalidField={edit ? invalidField : null}
                  focusTarget={pendingFocus !== null && pendingFocus.index === index ? pendingFocus.target : null}
                  {...shared}
                />
              );
            })}
            {spaceBelow > 0 ? (
              <tr className="ledger-spacer" aria-hidden="true" style={{ height: spaceBelow }}>
                <td colSpan={columnCount} />
              </tr>
            ) : null}
          </tbody>
        </table>
      </div>
    </section>
  );
}
