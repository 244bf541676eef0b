// The main window against a real node in the default shape of an 8.x
// install: HTTPS with a certificate of the node's own authority and a user
// (scripts/realnodes.sh, nodes 8s and 7s). The program trusts that authority
// through SSL_CERT_FILE only, with verification on: connecting shows the tree,
// an index's page and the console's answers over TLS 1.2 (the version the
// connection with a user name is held to); a wrong password is told as the
// node's 401; a node whose authority is not trusted is refused with a message
// that says so; the users window lists the node's users.
//
// The program goes to the node straight (a proxy in between would have to
// end TLS), or through a plain TCP relay that only watches the handshake.

#include "RealUiHelper.h"

#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/tools/Users.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
// Sets an environment variable (or clears it, given an empty value) for a scope.
class TScopedVariable
{
public:
  TScopedVariable(const char* AName, const QByteArray& AValue)
      : FName(AName), FHad(qEnvironmentVariableIsSet(AName)), FOld(qgetenv(AName))
  {
    if (!AValue.isEmpty())
      qputenv(FName, AValue);
    else
      qunsetenv(FName);
  }
  ~TScopedVariable()
  {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

// The TLS version a server chose, read from the start of what it sent: its
// ServerHello names TLS 1.3 in the "supported_versions" extension and older
// versions in the hello's own version field. Empty until the whole first
// record is there or when it is not a ServerHello.
QString ServerHelloVersion(const QByteArray& AFromServer)
{
  const auto Byte = [&](qsizetype AAt) { return static_cast<unsigned char>(AFromServer.at(AAt)); };
  const auto Word = [&](qsizetype AAt) { return (Byte(AAt) << 8) | Byte(AAt + 1); };
  if (AFromServer.size() < 5 || Byte(0) != 0x16)
    return QString();
  const qsizetype End = 5 + Word(3);
  if (AFromServer.size() < End || End < 5 + 4 + 2 + 32 + 1 || Byte(5) != 0x02)
    return QString();
  int Version = Word(9);
  qsizetype At = 5 + 4 + 2 + 32;
  At += 1 + Byte(At);   // session id
  At += 2 + 1;          // cipher suite, compression
  if (At + 2 <= End)
  {
    const qsizetype ExtensionsEnd = std::min(End, At + 2 + Word(At));
    for (At += 2; At + 4 <= ExtensionsEnd; At += 4 + Word(At + 2))
      if (Word(At) == 0x002b && Word(At + 2) == 2 && At + 6 <= ExtensionsEnd)
        Version = Word(At + 4);
  }
  switch (Version)
  {
  case 0x0303:
    return QStringLiteral("TLSv1.2");
  case 0x0304:
    return QStringLiteral("TLSv1.3");
  default:
    return QStringLiteral("0x%1").arg(Version, 4, 16, QLatin1Char('0'));
  }
}

// A plain TCP relay on 127.0.0.1 in front of the node: the program's TLS goes
// through it untouched (the node's certificate names 127.0.0.1, whatever the
// port), and it notes the version each connection's ServerHello chose.
class TTlsWatch
{
public:
  explicit TTlsWatch(int ATargetPort) : FTargetPort(ATargetPort)
  {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof(Address);
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
        ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
      throw std::runtime_error("the TLS watch cannot listen");
    FPort = ntohs(Address.sin_port);
    FAccepting = std::thread([this] { Accept(); });
  }
  ~TTlsWatch()
  {
    FStop = true;
    FAccepting.join();
    for (std::thread& Thread : FRelays)
      Thread.join();
    ::close(FListener);
  }
  TTlsWatch(const TTlsWatch&) = delete;
  TTlsWatch& operator=(const TTlsWatch&) = delete;

  int Port() const { return FPort; }
  // The version of each connection whose handshake got as far as the ServerHello.
  QStringList Versions()
  {
    std::lock_guard<std::mutex> Guard(FLock);
    return FVersions;
  }

private:
  void Accept()
  {
    while (!FStop)
    {
      pollfd Wait{FListener, POLLIN, 0};
      if (::poll(&Wait, 1, 50) <= 0)
        continue;
      const int Client = ::accept(FListener, nullptr, nullptr);
      if (Client < 0)
        continue;
      FRelays.emplace_back([this, Client] { Relay(Client); });
    }
  }

  void Relay(int AClient)
  {
    const int Server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(static_cast<uint16_t>(FTargetPort));
    if (Server >= 0 && ::connect(Server, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0)
    {
      QByteArray FromServer;
      bool Noted = false;
      char Buffer[16384];
      while (!FStop)
      {
        pollfd Ends[2] = {{AClient, POLLIN, 0}, {Server, POLLIN, 0}};
        if (::poll(Ends, 2, 50) <= 0)
          continue;
        bool Closed = false;
        for (int Side = 0; Side < 2 && !Closed; ++Side)
        {
          if (!(Ends[Side].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
          const ssize_t Read = ::recv(Ends[Side].fd, Buffer, sizeof(Buffer), 0);
          if (Read <= 0 || ::send(Ends[1 - Side].fd, Buffer, static_cast<size_t>(Read), MSG_NOSIGNAL) != Read)
          {
            Closed = true;
            break;
          }
          if (Side == 1 && !Noted)
          {
            FromServer.append(Buffer, Read);
            if (const QString Version = ServerHelloVersion(FromServer); !Version.isEmpty())
            {
              std::lock_guard<std::mutex> Guard(FLock);
              FVersions.append(Version);
              Noted = true;
            }
          }
        }
        if (Closed)
          break;
      }
    }
    if (Server >= 0)
      ::close(Server);
    ::close(AClient);
  }

  int FTargetPort;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FAccepting;
  std::vector<std::thread> FRelays; // touched by the accepting thread only, until it has ended
  std::mutex FLock;
  QStringList FVersions;
};

void SendInConsole(QWidget* AConsole, const QString& AResource)
{
  QLineEdit* Resource = Control<QLineEdit>(AConsole, "ebURL");
  Resource->clear();
  QTest::keyClicks(Resource, AResource);
  QTest::mouseClick(Control<QPushButton>(AConsole, "btnGet"), Qt::LeftButton);
}
} // namespace

class TRealTlsTest : public TRealWindowCase
{
  Q_OBJECT

public:
  TRealTlsTest() : TRealWindowCase(QStringLiteral("cvui-tls-"), true, true) {}

private:
  // The node's authority, trusted the way a user trusts it: through the environment.
  QByteArray TrustedCA() const { return Node().CAFile.toLocal8Bit(); }
  int NodePort() const { return QUrl(Node().BaseURL).port(); }

private Q_SLOTS:
  void initTestCase()
  {
    TRealWindowCase::initTestCase();
    QVERIFY2(QFile::exists(Node().CAFile), qPrintable(QStringLiteral("the node's CA file is missing: ") + Node().CAFile));
  }

  // With the node's CA trusted: the tree shows the node and the test's index,
  // the index page its figures and fields, the console the node's answer; every
  // connection of the program (which has a user name) spoke TLS 1.2, though the
  // node offers TLS 1.3 to a client that asks for the default.
  void ConnectShowsTreeIndexPageAndConsoleOverTls12()
  {
    const QString Index = Own(QStringLiteral("books"));
    QVERIFY(CreateIndex(Index, QStringLiteral(R"({"title":{"type":"text"},"isbn":{"type":"keyword"}})")));
    QVERIFY(AddDocuments(Index, {{QStringLiteral("1"), QStringLiteral(R"({"title":"Dune","isbn":"1"})")},
                                 {QStringLiteral("2"), QStringLiteral(R"({"title":"Emma","isbn":"2"})")}}));
    const TScopedVariable Trust("SSL_CERT_FILE", TrustedCA());
    TTlsWatch Watch(NodePort());
    const QString BaseURL = QStringLiteral("https://127.0.0.1:%1").arg(Watch.Port());

    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, BaseURL, Node().UserName, Node().Password);
    QCOMPARE(Dialogs.MessageTexts(), QStringList());
    QCOMPARE(ClusterCount(Window.get()), 1);
    QCOMPARE(NodeText(ClusterNode(Window.get())), BaseURL + QStringLiteral(" Version: ") + Node().Version);
    QVERIFY2(ChildTexts(ClusterNode(Window.get())).contains(Index), qPrintable(ChildTexts(ClusterNode(Window.get())).join(u' ')));

    ClickNode(Window.get(), Child(ClusterNode(Window.get()), Index));
    const QStringList Detail = RealUi::DetailRows(Window.get());
    QVERIFY2(Detail.contains(QStringLiteral("Status=open")) && Detail.contains(QStringLiteral("Document Count=2")),
             qPrintable(Detail.join(u'|')));
    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");
    QCOMPARE(Mappings->model()->rowCount(), 1);
    ClickRow(Mappings, 0);
    QCOMPARE(Sorted(ColumnTexts(Control<QTableView>(Window.get(), "tvFields"), TFieldsGridDataSource::colFieldName)),
             (QStringList{QStringLiteral("isbn"), QStringLiteral("title")}));

    QString Answer;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* AConsole)
        {
          SendInConsole(AConsole, QStringLiteral("_security/_authenticate"));
          Answer = Control<QPlainTextEdit>(AConsole, "memResponse")->toPlainText();
          QTest::mouseClick(Control<QPushButton>(AConsole, "btnClose"), Qt::LeftButton);
        });
    Trigger(Window.get(), "btnConsole");
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QVERIFY2(Answer.contains(QStringLiteral("\"username\"")) && Answer.contains(Node().UserName) &&
                 Answer.contains(QStringLiteral("file")),
             qPrintable(Answer));
    QCOMPARE(Dialogs.MessageTexts(), QStringList());

    const QStringList Versions = Watch.Versions();
    QVERIFY(!Versions.isEmpty());
    QCOMPARE(Versions, QStringList(Versions.size(), QStringLiteral("TLSv1.2")));

    // Without a user name the client leaves the version to the two ends.
    TEndpointClient Anonymous(BaseURL, 0, QString(), QString(), QString());
    QCOMPARE(Anonymous.Head(), 401);
    QCOMPARE(Watch.Versions().last(), QStringLiteral("TLSv1.3"));
  }

  // A wrong password: the node's 401 is told at connect, and no cluster is added.
  void AWrongPasswordIsTold()
  {
    const TScopedVariable Trust("SSL_CERT_FILE", TrustedCA());
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Node().BaseURL, Node().UserName, QStringLiteral("not-the-password"));
    QCOMPARE(ClusterCount(Window.get()), 0);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages[0].Type, TMsgDlgType::mtError);
    const QString Text = Dialogs.Messages[0].Text;
    QVERIFY2(Text.startsWith(QStringLiteral("Could not connect to ") + Node().BaseURL) &&
                 Text.contains(QStringLiteral("401 Unauthorized")),
             qPrintable(Text));
  }

  // The node's authority not trusted (the system's store only, or a bundle
  // that lacks it): the connection is refused before any request, and the
  // message says the certificate could not be verified.
  void AnUntrustedAuthorityIsRefused_data()
  {
    QTest::addColumn<QByteArray>("CertFile");
    QTest::newRow("system store") << QByteArray();
    QTest::newRow("bundle without the CA") << QByteArrayLiteral("/etc/ssl/certs/ca-certificates.crt");
  }
  void AnUntrustedAuthorityIsRefused()
  {
    QFETCH(QByteArray, CertFile);
    const TScopedVariable Trust("SSL_CERT_FILE", CertFile);
    const TScopedVariable TrustDir("SSL_CERT_DIR", QByteArray());
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Node().BaseURL, Node().UserName, Node().Password);
    QCOMPARE(ClusterCount(Window.get()), 0);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages[0].Type, TMsgDlgType::mtError);
    const QString Text = Dialogs.Messages[0].Text;
    QVERIFY2(Text.startsWith(QStringLiteral("Could not connect to ") + Node().BaseURL) &&
                 Text.contains(QStringLiteral("certificate could not be verified")) &&
                 Text.contains(QStringLiteral("authority")),
             qPrintable(Text));
  }

  // The users window lists the node's users (the built-in ones: the file
  // realm's user is not among what the security API lists).
  void UsersWindowListsTheUsers()
  {
    const TScopedVariable Trust("SSL_CERT_FILE", TrustedCA());
    const QStringList OnTheNode = Sorted(Http().Get(QStringLiteral("_security/user")).Json().object().keys());
    QVERIFY2(OnTheNode.contains(QStringLiteral("elastic")), qPrintable(OnTheNode.join(u' ')));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    QCOMPARE(ClusterCount(Window.get()), 1);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    QStringList Names;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          Names = ColumnTexts(Control<QTableView>(ADialog, "tvUsers"), TUserGridDataSource::colUsername);
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnClose"), Qt::LeftButton);
        });
    Trigger(Window.get(), "btnUsers");
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.MessageTexts(), QStringList());
    QCOMPARE(Sorted(Names), OnTheNode);
  }
};

QTEST_MAIN(TRealTlsTest)
#include "test_real_tls.moc"
