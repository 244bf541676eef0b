#pragma once

#include <QString>
#include <QStringList>

// A bounded list of recently used texts with a current position for stepping
// back and forth through them. The query dialog keeps its query bodies in one,
// the console its requests in another; each owner names its own settings group
// ("QueryForm", "ConsoleForm") under which the whole list is kept as one string
// value "History".
//
// Entries are kept in the order of their last addition: index 0 is the oldest,
// Count() - 1 the newest. Add() keeps them free of duplicates (exact, code unit
// by code unit) and at most Limit() long; LoadFromText() takes a stored text
// as it is.
class THistory
{
public:
  static constexpr int DefaultLimit = 100;

  THistory() = default;

  int Limit() const { return FLimit; }
  void SetLimit(int AValue) { FLimit = AValue; }

  // The entry at the current position. Raises EArgumentOutOfRange when there
  // is no current entry (-1 after construction and after loading), so owners
  // read it only after a move that returned true.
  QString Current() const;
  int Count() const { return static_cast<int>(FList.size()); }

  // Puts AValue at the newest position, removing an equal older entry and,
  // when the list is full, the oldest one. The current position keeps naming
  // the same entry (see History.cpp).
  void Add(const QString& AValue);

  bool MovePrevious();
  bool MoveNext();
  bool MoveFirst();
  bool MoveLast();

  // Replaces the list with the entries of a history text; current := -1.
  void LoadFromText(const QString& AText);
  // The history text of the list; every entry reads back exactly.
  QString SaveToText() const;

  // Reads the value "History" of the settings group AFormKey and, when it is
  // not blank, loads it. A missing group or value leaves the list as it is.
  void LoadFromRegKey(const QString& AFormKey);
  // Writes SaveToText() to the value "History" of the group AFormKey; a blank
  // text writes nothing, so a value stored earlier stays in place. Returns
  // false when the settings store could not be written (owners ignore it).
  bool SaveToRegKey(const QString& AFormKey) const;

  static QString ValueName() { return QStringLiteral("History"); }

protected:
  QString GetListItem(int AIndex) const;
  void SetListItem(int AIndex, const QString& AValue);

private:
  void CheckIndex(int AIndex) const;

  int FLimit = DefaultLimit;
  int FCurrentIndex = -1;
  QStringList FList;
};

// The history of texts that may carry secrets: requests typed into the
// console (resource, the character 4, body) and bodies confirmed in the query
// dialog. It is written to the settings with every secret taken out
// (WithoutSecrets); a history stored before is cleaned the same way as it is
// loaded, and written back at once. A text added in this run stays as typed
// for the rest of the run, also for a window opened later; the typed form
// lives in memory only.
class TRequestHistory : private THistory
{
public:
  using THistory::Count;
  using THistory::Current;
  using THistory::Limit;
  using THistory::MoveFirst;
  using THistory::MoveLast;
  using THistory::MoveNext;
  using THistory::MovePrevious;

  void Add(const QString& AValue);
  // Loads the stored history, cleaned of secrets (and written back when it
  // held one), with the texts typed in this run in place of their stored form.
  void LoadFromRegKey(const QString& AFormKey);
  // Writes the history with every secret taken out.
  bool SaveToRegKey(const QString& AFormKey) const;

  // An entry as it is stored: TSecrets::FromEntry (a console entry's resource
  // and body, or a body alone, each without its secrets).
  static QString WithoutSecrets(const QString& AText);

private:
  THistory StoredForm() const;
};
