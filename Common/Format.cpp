/*
 * Turns a format text and a list of typed arguments into one string. Format builds a short-lived
 * TFormatter, whose Run parses each directive, takes the next argument in order and passes both to
 * the Append method chosen by the conversion letter. Those methods check the argument's kind,
 * produce its text and finish in AppendPadded, which applies width and alignment. Any mismatch
 * leaves through EConvertError, so a caller never receives a partly built result.
 */
#include "Common/Format.h"

#include <limits>

// The formatter walks the format text once and appends straight into the
// result; numbers are written through a small local buffer, so a message with
// a few arguments costs one allocation (the result).
class TFormatter
{
public:
  TFormatter(const QString& AFormat, std::initializer_list<TFormatArg> AArgs) : FFormat(AFormat), FArgs(AArgs) {}

  QString Run()
  {
    QString Result;
    // Sixteen characters per argument is only an estimate; longer values make the string grow.
    Result.reserve(FFormat.size() + 16 * static_cast<qsizetype>(FArgs.size()));
    const QChar* Cursor = FFormat.constData();
    const QChar* End = Cursor + FFormat.size();
    const TFormatArg* NextArg = FArgs.begin();

    while (Cursor < End)
    {
      const QChar* RunStart = Cursor;
      while (Cursor < End && *Cursor != u'%')
        ++Cursor;
      if (Cursor > RunStart)
        Result.append(RunStart, Cursor - RunStart);
      if (Cursor == End)
        break;

      ++Cursor;  // the '%'
      // A "%" that ends the text is an error: "50%" raises, while "50%%" gives "50%".
      if (Cursor == End)
        InvalidFormat();
      if (*Cursor == u'%')
      {
        Result.append(u'%');
        ++Cursor;
        continue;
      }

      // The parts are read in a fixed order: "-", width, "." with precision, letter. "%-8.3s" sets
      // LeftAlign, Width 8 and Precision 3.
      TDirective Directive;
      if (*Cursor == u'-')
      {
        Directive.LeftAlign = true;
        ++Cursor;
      }
      Directive.Width = ReadNumber(Cursor, End);
      if (Cursor < End && *Cursor == u'.')
      {
        ++Cursor;
        Directive.Precision = ReadNumber(Cursor, End);
        // A "." without digits means precision 0, so "%.f" prints no decimals, whereas "%f" leaves
        // -1 and gets the default.
        if (Directive.Precision < 0)
          Directive.Precision = 0;
      }
      if (Cursor == End)
        InvalidFormat();
      const char16_t Conversion = static_cast<char16_t>(Cursor->toLower().unicode());
      ++Cursor;

      // This is tested before the letter is, so an unknown conversion with no argument left
      // reports the missing argument.
      if (NextArg == FArgs.end())
        throw EConvertError(QStringLiteral("No argument for format '%1'").arg(FFormat));
      const TFormatArg& Arg = *NextArg++;

      switch (Conversion)
      {
        case u's':
          AppendText(Result, Directive, Arg);
          break;
        case u'd':
          AppendDecimal(Result, Directive, Arg, false);
          break;
        case u'u':
          AppendDecimal(Result, Directive, Arg, true);
          break;
        case u'x':
          AppendHex(Result, Directive, Arg);
          break;
        case u'f':
          AppendFixed(Result, Directive, Arg);
          break;
        default:
          InvalidFormat();
      }
    }
    return Result;
  }

private:
  struct TDirective
  {
    bool LeftAlign = false;
    // -1 means not given, which must stay distinct from an explicit 0.
    int Width = -1;
    int Precision = -1;
  };

  // Being noreturn lets the callers' default branches end here without a break or a fallback
  // value.
  [[noreturn]] void InvalidFormat() const
  {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(FFormat));
  }

  // Reads a run of decimal digits; -1 when there is none.
  int ReadNumber(const QChar*& ACursor, const QChar* AEnd) const
  {
    int Value = -1;
    while (ACursor < AEnd && ACursor->unicode() >= u'0' && ACursor->unicode() <= u'9')
    {
      const int Digit = ACursor->unicode() - u'0';
      Value = (Value < 0 ? 0 : Value);
      // Tested before multiplying, so Value cannot overflow: after 214748364 a 7 is accepted
      // (2147483647), but an 8 lowers the limit to 214748363 and raises.
      if (Value > (std::numeric_limits<int>::max() - Digit) / 10)
        InvalidFormat();
      Value = Value * 10 + Digit;
      ++ACursor;
    }
    return Value;
  }

  static void AppendPadded(QString& AResult, const TDirective& ADirective, QStringView AText)
  {
    // Width is a minimum and never cuts text: width 5 with "42" adds three blanks. An unset width
    // of -1 adds none.
    const qsizetype Padding = ADirective.Width > AText.size() ? ADirective.Width - AText.size() : 0;
    if (!ADirective.LeftAlign && Padding > 0)
      AResult.append(QString(Padding, u' '));
    AResult.append(AText);
    if (ADirective.LeftAlign && Padding > 0)
      AResult.append(QString(Padding, u' '));
  }

  void AppendText(QString& AResult, const TDirective& ADirective, const TFormatArg& AArg) const
  {
    // Text may be a view into this string, so it has to live until AppendPadded has copied the
    // characters.
    QString Converted;
    QStringView Text;
    switch (AArg.FKind)
    {
      case TFormatArg::TKind::Text:
        Text = AArg.FText;
        break;
      case TFormatArg::TKind::Utf8:
        Converted = QString::fromUtf8(AArg.FUtf8);
        Text = Converted;
        break;
      case TFormatArg::TKind::Latin1:
        Converted = QString(AArg.FLatin1);
        Text = Converted;
        break;
      case TFormatArg::TKind::Boolean:
        Text = AArg.FBoolean ? u"True" : u"False";
        break;
      default:
        InvalidFormat();
    }
    // Cutting precedes padding: "%5.2s" with "abc" gives three blanks and "ab".
    if (ADirective.Precision >= 0 && Text.size() > ADirective.Precision)
      Text = Text.left(ADirective.Precision);
    AppendPadded(AResult, ADirective, Text);
  }

  // The digits of AMagnitude in base ABase (upper case), preceded by "-" when
  // ANegative, with at least APrecision digits.
  static void AppendInteger(QString& AResult, const TDirective& ADirective, unsigned long long AMagnitude, bool ANegative,
                            unsigned ABase)
  {
    // Filled from the end backwards. The longest content is 64 digits plus a sign, because the
    // precision is capped at 64 below; raising that cap means enlarging this buffer.
    char16_t Buffer[96];
    char16_t* End = Buffer + sizeof(Buffer) / sizeof(Buffer[0]);
    char16_t* Start = End;
    // The body runs at least once, so zero still yields "0".
    do
    {
      const unsigned Digit = static_cast<unsigned>(AMagnitude % ABase);
      *--Start = static_cast<char16_t>(Digit < 10 ? u'0' + Digit : u'A' + (Digit - 10));
      AMagnitude /= ABase;
    } while (AMagnitude != 0);
    const int Precision = ADirective.Precision > 64 ? 64 : ADirective.Precision;
    while (End - Start < Precision)
      *--Start = u'0';
    // The sign goes in after the zero fill and is not counted as a digit: -5 under "%.3d" gives
    // "-005".
    if (ANegative)
      *--Start = u'-';
    AppendPadded(AResult, ADirective, QStringView(Start, End - Start));
  }

  // The value as the unsigned number of its own width (two's complement for negatives).
  static unsigned long long AsUnsigned(const TFormatArg& AArg)
  {
    if (AArg.FKind == TFormatArg::TKind::Unsigned)
      return AArg.FUnsigned;
    unsigned long long Value = static_cast<unsigned long long>(AArg.FSigned);
    // Drops the sign extension: a 2-byte -1 is masked with 65535 and prints as FFFF under "%x".
    // Eight-byte values skip this, since shifting by 64 bits is undefined.
    if (AArg.FSize < sizeof(unsigned long long))
      Value &= (1ULL << (AArg.FSize * 8)) - 1;
    return Value;
  }

  void AppendDecimal(QString& AResult, const TDirective& ADirective, const TFormatArg& AArg, bool AUnsigned) const
  {
    if (AArg.FKind == TFormatArg::TKind::Signed && !AUnsigned)
    {
      const long long Value = AArg.FSigned;
      // Negating in unsigned arithmetic also handles the lowest long long, whose magnitude does
      // not fit the signed type.
      const unsigned long long Magnitude =
        Value < 0 ? 0ULL - static_cast<unsigned long long>(Value) : static_cast<unsigned long long>(Value);
      AppendInteger(AResult, ADirective, Magnitude, Value < 0, 10);
    }
    else if (AArg.FKind == TFormatArg::TKind::Signed || AArg.FKind == TFormatArg::TKind::Unsigned)
      AppendInteger(AResult, ADirective, AsUnsigned(AArg), false, 10);
    else
      InvalidFormat();
  }

  void AppendHex(QString& AResult, const TDirective& ADirective, const TFormatArg& AArg) const
  {
    if (AArg.FKind != TFormatArg::TKind::Signed && AArg.FKind != TFormatArg::TKind::Unsigned)
      InvalidFormat();
    AppendInteger(AResult, ADirective, AsUnsigned(AArg), false, 16);
  }

  void AppendFixed(QString& AResult, const TDirective& ADirective, const TFormatArg& AArg) const
  {
    double Value = 0;
    switch (AArg.FKind)
    {
      case TFormatArg::TKind::Double:
        Value = AArg.FDouble;
        break;
      case TFormatArg::TKind::Signed:
        Value = static_cast<double>(AArg.FSigned);
        break;
      case TFormatArg::TKind::Unsigned:
        Value = static_cast<double>(AArg.FUnsigned);
        break;
      default:
        InvalidFormat();
    }
    // Decimals are capped at 18, so "%.30f" prints 18 of them.
    const int Precision = ADirective.Precision < 0 ? 2 : (ADirective.Precision > 18 ? 18 : ADirective.Precision);
    // QString::number never uses the user's locale: "." is always the separator.
    AppendPadded(AResult, ADirective, QString::number(Value, 'f', Precision));
  }

  // Refers to the caller's string, and FArgs does not own its elements either, so a formatter must
  // not outlive the call that made it.
  const QString& FFormat;
  std::initializer_list<TFormatArg> FArgs;
};

QString Format(const QString& AFormat, std::initializer_list<TFormatArg> AArgs)
{
  return TFormatter(AFormat, AArgs).Run();
}
