// A small X session manager for tests: the other end of the protocol that a desktop session
// speaks to its programs. It listens on a local ICE socket, prints the address to put in
// SESSION_MANAGER, and then follows commands read line by line from its input:
//
//   save global | save both | save local   ask every client to save itself, as at a logout
//                                           (shutdown true, any interaction allowed, not fast)
//   die                                     tell every client to end
//   cancel                                  tell every client that the logout was cancelled
//
// What the clients do is printed, one line each: "listening ADDRESS", "registered ID",
// "interact-request", "save-done 1|0", "phase2-request", "closed". It ends at the end of its input.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Client {
  SmsConn sms = nullptr;
  IceConn ice = nullptr;
};

std::vector<std::unique_ptr<Client>> clients;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Only a process of this machine may talk to us: no cookies are handed out, so the local
// socket is the whole of the check.
Bool LocalOnly(char* hostName) {
  return std::strncmp(hostName, "local/", 6) == 0 ? True : False;
}

// The program that ended its connection leaves us quietly; the loop notices and prints it.
void IgnoreIoError(IceConn) {}

Status OnRegister(SmsConn sms, SmPointer, char* previousId) {
  std::free(previousId);
  char* id = SmsGenerateClientID(sms);
  const Status replied = SmsRegisterClientReply(sms, id);
  Say(std::string("registered ") + (id ? id : ""));
  std::free(id);
  return replied;
}

void OnInteractRequest(SmsConn sms, SmPointer, int) {
  Say("interact-request");
  SmsInteract(sms);  // nobody else is waiting for the user
}

void OnInteractDone(SmsConn, SmPointer, Bool) {}

void OnSaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void OnPhase2Request(SmsConn sms, SmPointer) {
  Say("phase2-request");
  SmsSaveYourselfPhase2(sms);
}

void OnSaveDone(SmsConn, SmPointer, Bool success) {
  Say(std::string("save-done ") + (success ? "1" : "0"));
}

void OnClose(SmsConn sms, SmPointer data, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  auto* client = static_cast<Client*>(data);
  IceConn ice = SmsGetIceConnection(sms);
  SmsCleanUp(sms);
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
  client->sms = nullptr;
  client->ice = nullptr;
  Say("closed");
}

void OnSetProperties(SmsConn, SmPointer, int count, SmProp** properties) {
  for (int i = 0; i < count; ++i)
    SmFreeProperty(properties[i]);
  std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i)
    std::free(names[i]);
  std::free(names);
}

void OnGetProperties(SmsConn sms, SmPointer) {
  SmsReturnProperties(sms, 0, nullptr);
}

Status OnNewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
  Client* client = nullptr;
  for (auto& known : clients)
    if (known->ice == SmsGetIceConnection(sms)) client = known.get();
  if (client == nullptr) return 0;
  client->sms = sms;
  SmPointer data = client;
  callbacks->register_client = {OnRegister, data};
  callbacks->interact_request = {OnInteractRequest, data};
  callbacks->interact_done = {OnInteractDone, data};
  callbacks->save_yourself_request = {OnSaveRequest, data};
  callbacks->save_yourself_phase2_request = {OnPhase2Request, data};
  callbacks->save_yourself_done = {OnSaveDone, data};
  callbacks->close_connection = {OnClose, data};
  callbacks->set_properties = {OnSetProperties, data};
  callbacks->delete_properties = {OnDeleteProperties, data};
  callbacks->get_properties = {OnGetProperties, data};
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
          SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
          SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
  return 1;
}

void Drop(Client& client) {
  if (client.sms) SmsCleanUp(client.sms);
  if (client.ice) {
    IceSetShutdownNegotiation(client.ice, False);
    IceCloseConnection(client.ice);
  }
  client.sms = nullptr;
  client.ice = nullptr;
  Say("closed");
}

void Command(const std::string& line) {
  for (auto& client : clients) {
    if (client->sms == nullptr) continue;
    if (line == "save global")
      SmsSaveYourself(client->sms, SmSaveGlobal, True, SmInteractStyleAny, False);
    else if (line == "save both")
      SmsSaveYourself(client->sms, SmSaveBoth, True, SmInteractStyleAny, False);
    else if (line == "save local")
      SmsSaveYourself(client->sms, SmSaveLocal, True, SmInteractStyleAny, False);
    else if (line == "die")
      SmsDie(client->sms);
    else if (line == "cancel")
      SmsShutdownCancelled(client->sms);
    else
      std::fprintf(stderr, "unknown command: %s\n", line.c_str());
  }
}

struct ListenObjects {
  int count = 0;
  IceListenObj* objects = nullptr;
  ~ListenObjects() {
    if (objects) IceFreeListenObjs(count, objects);
  }
};

}  // namespace

int main() {
  char error[256] = "";
  IceSetIOErrorHandler(IgnoreIoError);
  if (!SmsInitialize("glimmerbox-tests", "1.0", OnNewClient, nullptr, LocalOnly, sizeof error,
                     error)) {
    std::fprintf(stderr, "SmsInitialize: %s\n", error);
    return 1;
  }
  ListenObjects listening;
  if (!IceListenForConnections(&listening.count, &listening.objects, sizeof error, error)) {
    std::fprintf(stderr, "IceListenForConnections: %s\n", error);
    return 1;
  }
  std::string address;
  for (int i = 0; i < listening.count; ++i) {
    IceSetHostBasedAuthProc(listening.objects[i], LocalOnly);
    char* id = IceGetListenConnectionString(listening.objects[i]);
    if (std::strncmp(id, "local/", 6) == 0) {
      if (!address.empty()) address += ',';
      address += id;
    }
    std::free(id);
  }
  if (address.empty()) {
    std::fprintf(stderr, "no local socket to listen on\n");
    return 1;
  }
  Say("listening " + address);

  std::string pending;
  for (;;) {
    // The clients as they are now; a callback may close one of them before its turn.
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    for (int i = 0; i < listening.count; ++i)
      fds.push_back({IceGetListenConnectionNumber(listening.objects[i]), POLLIN, 0});
    std::vector<Client*> polled;
    for (auto& client : clients) {
      if (client->ice == nullptr) continue;
      polled.push_back(client.get());
      fds.push_back({IceConnectionNumber(client->ice), POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) return 1;

    const size_t firstClient = 1 + static_cast<size_t>(listening.count);
    for (size_t i = 0; i < polled.size(); ++i) {
      Client& client = *polled[i];
      if (!(fds[firstClient + i].revents & (POLLIN | POLLHUP | POLLERR)) || !client.ice) continue;
      const IceProcessMessagesStatus status = IceProcessMessages(client.ice, nullptr, nullptr);
      if (client.ice == nullptr) continue;  // closed by its callback
      if (status == IceProcessMessagesConnectionClosed) {
        // The library has freed the connection already.
        client.sms = nullptr;
        client.ice = nullptr;
        Say("closed");
      } else if (status == IceProcessMessagesIOError ||
                 IceConnectionStatus(client.ice) == IceConnectRejected) {
        Drop(client);
      }
    }
    for (int i = 0; i < listening.count; ++i) {
      if (!(fds[1 + i].revents & POLLIN)) continue;
      IceAcceptStatus status;
      if (IceConn ice = IceAcceptConnection(listening.objects[i], &status)) {
        clients.push_back(std::make_unique<Client>());
        clients.back()->ice = ice;
      }
    }

    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        Command(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
  }
  for (auto& client : clients)
    if (client->ice) Drop(*client);
  return 0;
}
