#pragma once

#include "Common/Exceptions.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

// What every owning model list does with the items of its
// std::vector<std::unique_ptr<T>>: index-checked access and the deep copy.
// The index checks raise EArgumentOutOfRange outside 0..size-1.

template <class T> T* ItemAt(const std::vector<std::unique_ptr<T>>& AList, qsizetype AIndex)
{
  const auto LCount = static_cast<qsizetype>(AList.size());
  if (AIndex < 0 || AIndex >= LCount)
    throw EArgumentOutOfRange::ForIndex(AIndex, LCount);
  return AList[static_cast<std::size_t>(AIndex)].get();
}

// Replaces the item at AIndex; the old one is freed.
template <class T>
void ReplaceItemAt(std::vector<std::unique_ptr<T>>& AList, qsizetype AIndex, std::unique_ptr<T> AValue)
{
  const auto LCount = static_cast<qsizetype>(AList.size());
  if (AIndex < 0 || AIndex >= LCount)
    throw EArgumentOutOfRange::ForIndex(AIndex, LCount);
  AList[static_cast<std::size_t>(AIndex)] = std::move(AValue);
}

// Removes and frees the item at AIndex.
template <class T> void DeleteItemAt(std::vector<std::unique_ptr<T>>& AList, qsizetype AIndex)
{
  const auto LCount = static_cast<qsizetype>(AList.size());
  if (AIndex < 0 || AIndex >= LCount)
    throw EArgumentOutOfRange::ForIndex(AIndex, LCount);
  AList.erase(AList.begin() + AIndex);
}

// Appends to ATarget a copy of every item of ASource, each made by T's copy
// constructor that takes a const T* (so a null item gives a default item).
template <class T>
void AppendCopies(const std::vector<std::unique_ptr<T>>& ASource, std::vector<std::unique_ptr<T>>& ATarget)
{
  ATarget.reserve(ATarget.size() + ASource.size());
  for (const auto& LItem : ASource)
    ATarget.push_back(std::make_unique<T>(LItem.get()));
}
