#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

// A text area's font as the form settings keep it: a font and a text colour
// (invalid = the palette's own text colour). The values under the form key
// are "FontColor", "FontHeight", "FontName", "FontOrientation", "FontPitch",
// "FontQuality", "FontSize" and "FontStyle".
struct TStoredFont
{
  QFont Font;
  QColor Color;
};

// Reading a value under a form key; a value of another kind reads as a
// missing one (0, an empty text).
int ReadFormInteger(const QString& AFormKey, const QString& AValueName);
QString ReadFormString(const QString& AFormKey, const QString& AValueName);

// The font stored under AFormKey. Without a stored "FontName" the default:
// "Courier New" (a typewriter face) of ADefaultSize points in the palette's
// colour. Otherwise the stored name, colour, pitch, quality and style, and
// the point size APointSize makes of the stored "FontSize" and "FontHeight".
TStoredFont LoadStoredFont(const QString& AFormKey, int ADefaultSize,
                           const std::function<int(int ASize, int AHeight)>& APointSize);

// Stores AFont under AFormKey with the size APointSize (and the height in
// pixels of a 96 dpi screen that size makes). A value that cannot be written
// is skipped without a message.
void SaveStoredFont(const QString& AFormKey, const TStoredFont& AFont, int APointSize);

// A font height in pixels of a 96 dpi screen (either sign) as whole points,
// at least 1.
int StoredHeightToPoints(int AHeight);
