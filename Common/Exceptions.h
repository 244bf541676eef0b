#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// The one exception family of the program. Every failure that a command or a
// parser reports is an EError (or a subclass) carrying a message for the user
// and the log. what() gives the message as UTF-8.
class EError : public std::exception
{
public:
  explicit EError(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toUtf8()) {}
  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// An index outside 0..Count-1 of a list.
class EArgumentOutOfRange : public EError
{
public:
  using EError::EError;
  static EArgumentOutOfRange ForIndex(qsizetype AIndex, qsizetype ACount)
  {
    return EArgumentOutOfRange(QStringLiteral("Argument out of range (index %1, count %2)").arg(AIndex).arg(ACount));
  }
};

// A value of another kind than the one asked for (a JSON array where an object is needed).
class EInvalidCast : public EError
{
public:
  using EError::EError;
};

// A text that does not convert to the number or date asked for.
class EConvertError : public EError
{
public:
  using EError::EError;
};

// A settings value stored with another data type than the one read.
class ERegistryError : public EError
{
public:
  using EError::EError;
};
