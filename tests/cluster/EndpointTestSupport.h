#pragma once

// What the endpoint client's tests share: a canned raw server and the
// catching of the client's exception.

#include "cluster/EndPointClient.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// Runs ACall, which must raise EEndpointError, and returns the exception.
template <class F> EEndpointError Raised(F ACall)
{
  try
  {
    ACall();
  }
  catch (const EEndpointError& E)
  {
    return E;
  }
  ADD_FAILURE() << "no EEndpointError was raised";
  return EEndpointError(QString(), 0, QString(), QString());
}

// A raw server on 127.0.0.1 that answers every connection with the same bytes
// (or with nothing) and closes it: for answers the test cluster does not give.
// It serves at most 64 connections and stops by itself after 20 s idle.
class TCannedServer
{
public:
  explicit TCannedServer(QByteArray AResponse) : FResponse(std::move(AResponse))
  {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || listen(FSocket, 8) != 0)
      throw EError(QStringLiteral("canned server: cannot listen"));
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length);
    FPort = ntohs(Address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TCannedServer()
  {
    FStop = true;
    FThread.join();
    close(FSocket);
  }
  TCannedServer(const TCannedServer&) = delete;
  TCannedServer& operator=(const TCannedServer&) = delete;

  quint16 Port() const { return FPort; }
  QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

private:
  void Serve()
  {
    for (int Connections = 0, Idle = 0; Connections < 64 && Idle < 400 && !FStop;)
    {
      pollfd Poll{FSocket, POLLIN, 0};
      if (poll(&Poll, 1, 50) <= 0)
      {
        ++Idle;
        continue;
      }
      const int Client = accept(FSocket, nullptr, nullptr);
      if (Client < 0)
        continue;
      ++Connections;
      Idle = 0;
      // Read the request head (bounded), then answer and close.
      QByteArray Request;
      for (int Reads = 0; Reads < 100 && !Request.contains("\r\n\r\n"); ++Reads)
      {
        pollfd In{Client, POLLIN, 0};
        if (poll(&In, 1, 100) <= 0)
          continue;
        char Buffer[4096];
        const ssize_t Got = recv(Client, Buffer, sizeof Buffer, 0);
        if (Got <= 0)
          break;
        Request.append(Buffer, Got);
      }
      for (qsizetype Sent = 0; Sent < FResponse.size();)
      {
        const ssize_t Wrote =
            send(Client, FResponse.constData() + Sent, static_cast<size_t>(FResponse.size() - Sent), MSG_NOSIGNAL);
        if (Wrote <= 0)
          break;
        Sent += Wrote;
      }
      shutdown(Client, SHUT_RDWR);
      close(Client);
    }
  }

  QByteArray FResponse;
  int FSocket = -1;
  quint16 FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
