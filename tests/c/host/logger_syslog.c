/* Remote syslog to a UDP socket of this program on 127.0.0.1. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

/* The next datagram as a string; "" when none comes within the time-out. */
static const char* receive(int socket_fd)
{
    static char datagram[2048];
    const ssize_t length = recv(socket_fd, datagram, sizeof datagram - 1, 0);
    datagram[length > 0 ? length : 0] = '\0';
    return datagram;
}

static void set_timeout(int socket_fd, long milliseconds)
{
    struct timeval timeout;
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    CHECK_INT(setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout), 0);
}

/* The n-th field (from 0) of an RFC 5424 header, fields separated by single blanks. */
static void header_field(const char* datagram, int n, char* field, size_t size)
{
    size_t length;
    for (; n > 0 && datagram != NULL; --n)
    {
        datagram = strchr(datagram, ' ');
        if (datagram != NULL)
            ++datagram;
    }
    if (datagram == NULL)
    {
        field[0] = '\0';
        return;
    }
    length = strcspn(datagram, " ");
    if (length >= size)
        length = size - 1;
    memcpy(field, datagram, length);
    field[length] = '\0';
}

/* A datagram of this program's name that begins with the priority and version and holds the line. */
static void check_datagram(const char* datagram, const char* priority_version, const char* line)
{
    char field[64];
    header_field(datagram, 0, field, sizeof field);
    CHECK_STR(field, priority_version);
    header_field(datagram, 3, field, sizeof field);
    CHECK_STR(field, "tarvo-host");
    if (!CHECK(strstr(datagram, line) != NULL))
        fprintf(stderr, "  datagram '%s'\n", datagram);
}

int main(void)
{
    struct sockaddr_in address;
    socklen_t address_size = sizeof address;
    char target[64];
    const int socket_fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (!CHECK(socket_fd >= 0))
        return host_check_result();
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CHECK_INT(bind(socket_fd, (struct sockaddr*)&address, sizeof address), 0);
    CHECK_INT(getsockname(socket_fd, (struct sockaddr*)&address, &address_size), 0);
    set_timeout(socket_fd, 5000);
    snprintf(target, sizeof target, "127.0.0.1:%u", (unsigned)ntohs(address.sin_port));

    /* Facility user (1) with information (6) is <14>, with error (3) <11>; then version 1 of
       the RFC 5424 form. */
    tarvo_logger_syslog(target, "tarvo-host");
    check_datagram(receive(socket_fd), "<14>1", "I [] Remote Syslog Logger Started");

    /* Null arguments leave the output as it is. */
    tarvo_logger_syslog(NULL, "other");
    tarvo_logger_syslog(target, NULL);
    tarvo_logger(3, "an error line");
    check_datagram(receive(socket_fd), "<11>1", "E [tarvo.vantic] an error line");

    /* One datagram a line. */
    set_timeout(socket_fd, 200);
    CHECK_STR(receive(socket_fd), "");
    close(socket_fd);
    return host_check_result();
}
