#pragma once

#include "Common/JsonValue.h"
#include "cluster/CatTable.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One add or one remove action of an alias update.
class TAction
{
public:
  TAction() = default;

  const QString& AliasName() const { return FAliasName; }
  void SetAliasName(const QString& AValue) { FAliasName = AValue; }
  // The alias filter as JSON text; blank for none.
  const QString& Filter() const { return FFilter; }
  void SetFilter(const QString& AValue) { FFilter = AValue; }
  bool WriteIndex() const { return FWriteIndex; }
  void SetWriteIndex(bool AValue) { FWriteIndex = AValue; }

  // The index names, in the order added.
  int Count() const { return static_cast<int>(FIndices.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1.
  QString GetListItem(int AIndex) const;
  void SetListItem(int AIndex, const QString& AValue);
  QString Items(int AIndex) const { return GetListItem(AIndex); }
  void SetItems(int AIndex, const QString& AValue) { SetListItem(AIndex, AValue); }
  // Appends a name; a name already present is appended again.
  void Add(const QString& AValue);
  void Delete(int AIndex);
  // Position of the name compared without regard to case; -1 when absent.
  int IndexOf(const QString& AValue) const;

  // {"indices":[...],"alias":"...","filter":{...},"is_write_index":true}, the
  // last two only when set. A filter that is not JSON raises EError "Invalid
  // Filter"; JSON that is not an object raises EInvalidCast.
  TJsonValue ToJsonObject() const;
  QString ToJsonString() const;

private:
  QString FAliasName;
  QStringList FIndices;
  QString FFilter;
  bool FWriteIndex = false;
};

// The body posted to "_aliases": the remove action first, then the add
// action, each only when it names at least one index.
class TAliasActionList
{
public:
  TAliasActionList();

  TAction* RemoveList() const { return FRemove.get(); }
  TAction* AddList() const { return FAdd.get(); }

  // For a server of major version 1, which reads one name from "index" and
  // ignores "indices", each action is written once for each of its indices
  // with that name as "index"; 0 means a version not known, written as the
  // later versions read it.
  TJsonValue ToJsonObject(int AMajorVersion = 0) const;
  QString ToJsonString(int AMajorVersion = 0) const;

private:
  std::unique_ptr<TAction> FRemove;
  std::unique_ptr<TAction> FAdd;
};

// One alias as the cluster reports it, with every index it points to.
class TAlias
{
public:
  explicit TAlias(const QString& AAliasName);
  TAlias(const TAlias& AAlias) = default;  // deep copy: the index list is a value
  TAlias& operator=(const TAlias& AAlias) = default;

  const QString& AliasName() const { return FAliasName; }
  void SetAliasName(const QString& AValue) { FAliasName = AValue; }
  // The indices in the order of the table's lines.
  const QStringList& Indices() const { return FIndices; }
  QStringList& Indices() { return FIndices; }
  void SetIndices(const QStringList& AValue) { FIndices = AValue; }
  // Empty when the table shows "-".
  const QString& Filter() const { return FFilter; }
  void SetFilter(const QString& AValue) { FFilter = AValue; }
  const QString& RoutingIndex() const { return FRoutingIndex; }
  void SetRoutingIndex(const QString& AValue) { FRoutingIndex = AValue; }
  const QString& RoutingSearch() const { return FRoutingSearch; }
  void SetRoutingSearch(const QString& AValue) { FRoutingSearch = AValue; }

  // Where the alias of one index is deleted: "<index>/_alias/<alias>", each
  // name one encoded path segment.
  static QString IndexAliasResource(const QString& AIndexName, const QString& AAliasName);

private:
  QString FAliasName;
  QStringList FIndices;
  QString FFilter;
  QString FRoutingIndex;
  QString FRoutingSearch;
};

// The aliases of a cluster, sorted by name.
class TAliasList
{
public:
  TAliasList() = default;
  // Deep copy of every alias of the source, in order; nullptr gives an empty list.
  explicit TAliasList(const TAliasList* AAliasList);
  TAliasList(const TAliasList& AAliasList) : TAliasList(&AAliasList) {}
  TAliasList& operator=(const TAliasList&) = delete;

  int Count() const { return static_cast<int>(FList.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetListItem frees the alias it replaces.
  TAlias* GetListItem(int AIndex) const;
  void SetListItem(int AIndex, std::unique_ptr<TAlias> AValue);
  TAlias* Aliases(int AIndex) const { return GetListItem(AIndex); }
  void SetAliases(int AIndex, std::unique_ptr<TAlias> AValue) { SetListItem(AIndex, std::move(AValue)); }

  void Add(std::unique_ptr<TAlias> AValue);
  void Delete(int AIndex);
  void Clear();
  // Position of the first alias of exactly this name (case-sensitive); -1 when absent.
  int IndexOf(const QString& AAliasName) const;
  // Ascending by AliasName in ordinal order of UTF-16 code units.
  void Sort();

  // Parses the text of "_cat/aliases?v" (header line first) into a new sorted
  // list. The columns are cut at the character positions of the header's
  // titles. An empty text raises EError.
  static std::unique_ptr<TAliasList> GetAll(const QString& ACatData);

private:
  std::vector<std::unique_ptr<TAlias>> FList;
};

// The alias list of a cluster stored by column, for the cluster tree, which
// shows 10,000 aliases and more: names, filters, routings and the indices of
// every alias in buffers of UTF-8 bytes, decoded only when asked for. Rows
// are in ascending ordinal order of name, as TAliasList keeps them.
class TAliasTable
{
public:
  int Count() const { return FList ? FList->Count() : FNames.Count(); }
  QString AliasName(int ARow) const { return FList ? FList->Aliases(ARow)->AliasName() : FNames.Text(ARow); }
  // One row as an alias of its own.
  TAlias Row(int ARow) const;

  // Parses the text of "_cat/aliases?v" as TAliasList::GetAll does, from
  // the response's UTF-8 bytes. An empty text raises EError.
  static TAliasTable Parse(QByteArrayView ACatData);

private:
  TUtf8Texts FNames;
  TUtf8Texts FFilters;
  TUtf8Texts FRoutingIndices;
  TUtf8Texts FRoutingSearches;
  // The index names of every alias, alias after alias; those of alias I end
  // at FIndexEnds[I].
  TUtf8Texts FIndices;
  std::vector<quint32> FIndexEnds;
  // A table that the columns cannot hold as the list reads it is kept as
  // the list: one whose header is not ASCII (its positions are characters
  // throughout), or one whose columns cut a character in two (texts that
  // are not UTF-16, which no UTF-8 holds). Servers write neither.
  std::unique_ptr<TAliasList> FList;
};
