#pragma once

#include <QIcon>

// The pictures of the main window's commands: one set drawn in code with the
// same grid, line weight, colours and margins, so that every button of a tool
// bar shows a picture of the same size and weight, sharp at any size and
// screen scale it is asked for. A disabled command gets the style's greyed
// form of its picture.
enum class TCommandIcon
{
  Connect,
  ClusterHealth,
  Nodes,
  Templates,
  Users,
  Console,
  FindDocuments,
  DeleteByQuery
};

QIcon CommandIcon(TCommandIcon AIcon);
