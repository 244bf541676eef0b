/*
 * Converts a text area's font and colour to and from a group of integer and text values in the
 * form settings. LoadStoredFont starts from a default typewriter font and overlays the stored
 * values on it, leaving the choice of size to a function the caller passes in. SaveStoredFont
 * writes the same values back, so the codes and bit masks used by both directions must stay in
 * step. Reads go through two wrappers that turn a failed read into 0 or an empty text.
 */
#include "ui/tools/EditorFont.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"
#include "ui/seams/UiText.h"

#include <algorithm>

namespace
{

// The window-text system colour as a stored "FontColor" names it: the text
// area then uses its palette's own text colour.
constexpr int clWindowText = static_cast<int>(0xFF000008u);

// Style bits of "FontStyle": bold is the highest of the four.
constexpr int StyleBold = 8;
constexpr int StyleItalic = 4;
constexpr int StyleUnderline = 2;
constexpr int StyleStrikeOut = 1;

// Pitch and quality codes of a stored font.
constexpr int PitchVariable = 1;
constexpr int PitchFixed = 2;
constexpr int QualityProof = 2;
constexpr int QualityNonAntialiased = 3;
constexpr int QualityAntialiased = 4;
constexpr int QualityNaturalClearType = 6;

// Fonts are stored with their heights in pixels of a 96 dpi screen.
constexpr int StoredPixelsPerInch = 96;

// The lowest byte is red, then green, then blue, so 33023 (0x0080FF) gives red 255, green 128,
// blue 0. A value of 0 is plain black, not the palette's colour.
QColor ColorFromStored(int AValue)
{
  if ((static_cast<unsigned>(AValue) & 0xFF000000u) != 0)
    return {}; // a system colour: the palette's own
  return QColor(AValue & 0xFF, (AValue >> 8) & 0xFF, (AValue >> 16) & 0xFF);
}

int ColorToStored(const QColor& AColor)
{
  // The top byte of this value is not zero, so ColorFromStored turns it back into an invalid
  // colour.
  if (!AColor.isValid())
    return clWindowText;
  return AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16);
}

} // namespace

int ReadFormInteger(const QString& AFormKey, const QString& AValueName)
{
  try
  {
    return TUtilities::GetIntegerFormKey(AFormKey, AValueName);
  }
  catch (const EError&)
  {
    return 0; // a value of another kind reads as a missing one
  }
}

QString ReadFormString(const QString& AFormKey, const QString& AValueName)
{
  try
  {
    return TUtilities::GetFormKey(AFormKey, AValueName);
  }
  catch (const EError&)
  {
    // LoadStoredFont takes an empty name as no stored font, so a failed read ends in the default.
    return {};
  }
}

int StoredHeightToPoints(int AHeight)
{
  const int Pixels = AHeight < 0 ? -AHeight : AHeight;
  // Adding half the divisor rounds to the nearest point: 13 pixels give (936 + 48) / 96 = 10.
  return std::max(1, (Pixels * 72 + StoredPixelsPerInch / 2) / StoredPixelsPerInch);
}

TStoredFont LoadStoredFont(const QString& AFormKey, int ADefaultSize,
                           const std::function<int(int ASize, int AHeight)>& APointSize)
{
  TStoredFont Result;
  Result.Font = QFont(QStringLiteral("Courier New"));
  Result.Font.setStyleHint(QFont::TypeWriter);
  Result.Font.setPointSize(ADefaultSize);

  // The name decides whether anything else is read; without it the colour stays invalid.
  const QString Name = ReadFormString(AFormKey, QStringLiteral("FontName"));
  if (IsBlank(Name))
    return Result;

  Result.Color = ColorFromStored(ReadFormInteger(AFormKey, QStringLiteral("FontColor")));
  Result.Font.setFamily(Name);
  // "FontOrientation" is kept for the stored layout only: a text area draws no rotated text.
  const int Pitch = ReadFormInteger(AFormKey, QStringLiteral("FontPitch"));
  if (Pitch == PitchFixed)
    Result.Font.setFixedPitch(true);
  else if (Pitch == PitchVariable)
    Result.Font.setFixedPitch(false);
  // Codes 4 to 6 all become PreferAntialias, which is saved as 4, so a loaded 6 comes back as 4.
  const int Quality = ReadFormInteger(AFormKey, QStringLiteral("FontQuality"));
  if (Quality == QualityNonAntialiased)
    Result.Font.setStyleStrategy(QFont::NoAntialias);
  else if (Quality >= QualityAntialiased && Quality <= QualityNaturalClearType)
    Result.Font.setStyleStrategy(QFont::PreferAntialias);
  else if (Quality == QualityProof)
    Result.Font.setStyleStrategy(QFont::PreferQuality);
  // APointSize must return more than 0, because QFont ignores other sizes and would keep
  // ADefaultSize.
  Result.Font.setPointSize(APointSize(ReadFormInteger(AFormKey, QStringLiteral("FontSize")),
                                      ReadFormInteger(AFormKey, QStringLiteral("FontHeight"))));
  // The bits add up: 12 is bold and italic, and 0 clears all four.
  const int Style = ReadFormInteger(AFormKey, QStringLiteral("FontStyle"));
  Result.Font.setBold((Style & StyleBold) != 0);
  Result.Font.setItalic((Style & StyleItalic) != 0);
  Result.Font.setUnderline((Style & StyleUnderline) != 0);
  Result.Font.setStrikeOut((Style & StyleStrikeOut) != 0);
  return Result;
}

void SaveStoredFont(const QString& AFormKey, const TStoredFont& AFont, int APointSize)
{
  const QFont& Font = AFont.Font;
  int Pitch = 0;
  // fixedPitch() is also false when no pitch was ever set; the mask tells the two apart, and an
  // unset pitch is stored as 0.
  if (Font.resolveMask() & QFont::FixedPitchResolved)
    Pitch = Font.fixedPitch() ? PitchFixed : PitchVariable;
  int Quality = 0;
  if (Font.styleStrategy() & QFont::NoAntialias)
    Quality = QualityNonAntialiased;
  else if (Font.styleStrategy() & QFont::PreferAntialias)
    Quality = QualityAntialiased;
  else if (Font.styleStrategy() & QFont::PreferQuality)
    Quality = QualityProof;
  const int Style = (Font.bold() ? StyleBold : 0) | (Font.italic() ? StyleItalic : 0) |
                    (Font.underline() ? StyleUnderline : 0) | (Font.strikeOut() ? StyleStrikeOut : 0);

  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontColor"), ColorToStored(AFont.Color));
  // Rounded to the nearest pixel and stored negative: 10 points give 996 / 72 = 13, so -13, which
  // StoredHeightToPoints turns back into 10.
  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontHeight"),
                                -((APointSize * StoredPixelsPerInch + 36) / 72));
  TUtilities::SetFormKey(AFormKey, QStringLiteral("FontName"), Font.family());
  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontOrientation"), 0);
  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontPitch"), Pitch);
  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontQuality"), Quality);
  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontSize"), APointSize);
  TUtilities::SetIntegerFormKey(AFormKey, QStringLiteral("FontStyle"), Style);
}
