#pragma once

namespace tsy
{

class NoteListView;

// What a screen reader finds in a note list (NoteListView): the list; in it
// a list item per row, named by the row's accessible text and described by
// what the row shows (its private comment, title and text as the row cuts
// them, its links' titles, its attachments' names); in each note row, its
// controls (the header's buttons, the parent line, the link rows and the
// summaries) as named buttons and links whose "Press" does what a click
// does, and the row's image strip. Installed once, for every note list.
void installNoteListAccessibility();

// Tells a screen reader that the keyboard is on the current row's focused
// control (NoteListView::focusHit()).
void announceFocusedControl(NoteListView *list);

// Tells a screen reader, once the turn is over, which row has the keys when
// that is not the row it last heard: a current row that only passes through
// a neighbour while the rows change (a note moving between the pinned and
// the other notes leaves its place, then comes back) is never named.
void announceCurrentRowLater(NoteListView *list);

} // namespace tsy
