#pragma once

#include <QString>
#include <QSet>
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
  // Every entry, the oldest first; and the list replaced by these entries
  // as they are (as LoadFromText does: current := -1).
  const QStringList& Entries() const { return FList; }
  void LoadEntries(const QStringList& AEntries);
  void SetListItem(int AIndex, const QString& AValue);

private:
  void CheckIndex(int AIndex) const;

  int FLimit = DefaultLimit;
  int FCurrentIndex = -1;
  QStringList FList;
};

// The history of texts that may carry secrets: requests typed into the
// console (resource, the character 4, body) and bodies confirmed in the query
// dialog. An entry is stored exactly as typed, or not at all: one that
// carries a secret value (CarriesSecret) stays in memory for this run, also
// for a window opened later on the same settings, and is never written. A
// stored history is read as it is; entries in it that carry a secret are
// left out as it loads, and the settings are written again at once without
// them.
class TRequestHistory : private THistory
{
public:
  using THistory::Count;
  using THistory::Current;
  using THistory::Limit;
  using THistory::SetLimit;
  using THistory::MoveFirst;
  using THistory::MoveLast;
  using THistory::MoveNext;
  using THistory::MovePrevious;

  void Add(const QString& AValue);
  // Loads the stored history without its entries that carry a secret (and
  // writes it back at once when it had any), with the entries of this run
  // that carry one in their places among the others.
  void LoadFromRegKey(const QString& AFormKey);
  // Writes the entries that carry no secret. When every entry carries one,
  // the stored value is removed, so that no older entry stays behind.
  bool SaveToRegKey(const QString& AFormKey) const;

  // A console entry (resource, the character 4, body) or a body alone
  // carries a secret value (TSecrets).
  static bool CarriesSecret(const QString& AEntry);

  // Forgets the entries kept for this run, of every history (a test that
  // clears the settings starts as a new run would).
  static void ForgetRunEntries();

private:
  QStringList StoredEntries() const;

  // The entries of this list that carry a secret.
  QSet<QString> FSecret;
};
