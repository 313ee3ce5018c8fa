/* A minimal X session manager (XSMP) for tests: it prints
 * "SESSION_MANAGER=<address>" and then one line per event ("registered",
 * "saved 1", "closed"), and takes commands on standard input: "logout" asks
 * every client to save for a shutdown (as a logout does), "die" tells them to
 * end. No authentication beyond the local host. */
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_CLIENTS 8

static SmsConn clients[MAX_CLIENTS];
static int clientCount;
static IceConn connections[MAX_CLIENTS];
static int connectionCount;

static Bool hostBased(char *host)
{
    (void)host;
    return True;
}

static Status registerClient(SmsConn conn, SmPointer data, char *previousId)
{
    (void)data;
    char *id = SmsGenerateClientID(conn);
    if (!id)
        id = strdup("1norveltest");
    SmsRegisterClientReply(conn, id);
    free(id);
    if (previousId)
        free(previousId);
    if (clientCount < MAX_CLIENTS)
        clients[clientCount++] = conn;
    printf("registered\n");
    fflush(stdout);
    return 1;
}

static void interactRequest(SmsConn conn, SmPointer data, int type)
{
    (void)data;
    (void)type;
    SmsInteract(conn);
}

static void interactDone(SmsConn conn, SmPointer data, Bool cancel)
{
    (void)conn;
    (void)data;
    (void)cancel;
}

static void saveRequest(SmsConn conn, SmPointer data, int type, Bool shutdown, int style, Bool fast, Bool global)
{
    (void)conn, (void)data, (void)type, (void)shutdown, (void)style, (void)fast, (void)global;
}

static void phase2Request(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsSaveYourselfPhase2(conn);
}

static void saveDone(SmsConn conn, SmPointer data, Bool success)
{
    (void)conn;
    (void)data;
    printf("saved %d\n", success ? 1 : 0);
    fflush(stdout);
}

static void closeConnection(SmsConn conn, SmPointer data, int count, char **reasons)
{
    (void)data;
    SmFreeReasons(count, reasons);
    for (int i = 0; i < clientCount; ++i)
        if (clients[i] == conn)
            clients[i] = clients[--clientCount];
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    for (int i = 0; i < connectionCount; ++i)
        if (connections[i] == ice)
            connections[i] = connections[--connectionCount];
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    printf("closed\n");
    fflush(stdout);
}

static void setProperties(SmsConn conn, SmPointer data, int count, SmProp **props)
{
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}

static void deleteProperties(SmsConn conn, SmPointer data, int count, char **names)
{
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

static void getProperties(SmsConn conn, SmPointer data)
{
    (void)data;
    SmsReturnProperties(conn, 0, NULL);
}

static Status newClient(SmsConn conn, SmPointer managerData, unsigned long *mask, SmsCallbacks *callbacks,
                        char **failure)
{
    (void)managerData;
    (void)failure;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveRequest;
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    (void)conn;
    return 1;
}

int main(void)
{
    char error[256];
    if (!SmsInitialize("norvel-test", "1.0", newClient, NULL, hostBased, sizeof error, error)) {
        fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listenerCount = 0;
    IceListenObj *listeners = NULL;
    if (!IceListenForConnections(&listenerCount, &listeners, sizeof error, error)) {
        fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenerCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], hostBased);
    char *address = IceComposeNetworkIdList(listenerCount, listeners);
    printf("SESSION_MANAGER=%s\n", address);
    fflush(stdout);
    free(address);

    for (;;) {
        struct pollfd fds[1 + 16 + MAX_CLIENTS];
        int n = 0;
        fds[n++] = (struct pollfd){STDIN_FILENO, POLLIN, 0};
        for (int i = 0; i < listenerCount && i < 16; ++i)
            fds[n++] = (struct pollfd){IceGetListenConnectionNumber(listeners[i]), POLLIN, 0};
        for (int i = 0; i < connectionCount; ++i)
            fds[n++] = (struct pollfd){IceConnectionNumber(connections[i]), POLLIN, 0};
        if (poll(fds, (nfds_t)n, -1) < 0)
            return 1;
        if (fds[0].revents) {
            char line[64];
            if (!fgets(line, sizeof line, stdin))
                return 0;
            for (int i = 0; i < clientCount; ++i) {
                if (strncmp(line, "logout", 6) == 0)
                    SmsSaveYourself(clients[i], SmSaveBoth, True, SmInteractStyleNone, False);
                else if (strncmp(line, "die", 3) == 0)
                    SmsDie(clients[i]);
            }
        }
        for (int i = 0; i < listenerCount && i < 16; ++i) {
            if (!fds[1 + i].revents)
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listeners[i], &status);
            if (!ice || connectionCount == MAX_CLIENTS)
                continue;
            IceConnectStatus state;
            while ((state = IceConnectionStatus(ice)) == IceConnectPending)
                if (IceProcessMessages(ice, NULL, NULL) == IceProcessMessagesIOError)
                    break;
            if (state == IceConnectAccepted)
                connections[connectionCount++] = ice;
            else
                IceCloseConnection(ice);
        }
        for (int i = 1 + (listenerCount < 16 ? listenerCount : 16); i < n; ++i) {
            if (!fds[i].revents)
                continue;
            for (int c = 0; c < connectionCount; ++c) {
                if (IceConnectionNumber(connections[c]) != fds[i].fd)
                    continue;
                if (IceProcessMessages(connections[c], NULL, NULL) == IceProcessMessagesIOError) {
                    IceSetShutdownNegotiation(connections[c], False);
                    IceCloseConnection(connections[c]);
                    connections[c] = connections[--connectionCount];
                }
                break;
            }
        }
    }
}
