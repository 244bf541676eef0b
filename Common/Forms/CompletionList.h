#pragma once

class QCompleter;
class QWidget;

// While a completer's list of completions is open it takes every key press
// and every click, also those meant for the window below it. Guarded by this,
// neither is lost to it: Enter closes the list and goes on to the edit (and
// so to the window's default action: OK, Open), with the entry chosen in the
// list, if any, already in the edit; a click beside the list closes it and
// goes on to the control it was aimed at. Other keys (the arrows, Escape)
// work the list as before. A completer is guarded once, however often this
// is called for it.
void GuardCompletionList(QCompleter* ACompleter);

// Every completer of AWindow (the completers that are its children) guarded.
void GuardCompletionLists(QWidget* AWindow);

// Closes the completion list of every completer of AWindow: a window that is
// hidden and shown again keeps its completers, and their lists are windows of
// their own that do not close with it.
void HideCompletionLists(QWidget* AWindow);
