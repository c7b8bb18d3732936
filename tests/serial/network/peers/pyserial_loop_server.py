#!/usr/bin/python3
"""pyserial's RFC 2217 server (serial.rfc2217.PortManager) over loop:// on 127.0.0.1.

loop:// sends written data back, and loops DTR to DSR and RTS to CTS. One client at a time; each
gets a fresh loop. Prints "PORT=<tcp port>" once listening; runs until killed.
"""
import select
import socket
import sys

import serial
import serial.rfc2217


class Connection:
    """What PortManager writes to."""

    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve(client):
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    port = serial.serial_for_url("loop://", timeout=0)
    manager = serial.rfc2217.PortManager(port, Connection(client))
    try:
        while True:
            readable, _, _ = select.select([client], [], [], 0.01)
            if readable:
                data = client.recv(4096)
                if not data:
                    return
                port.write(b"".join(manager.filter(data)))
            waiting = port.read(port.in_waiting or 1)
            if waiting:
                client.sendall(b"".join(manager.escape(waiting)))
            manager.check_modem_lines()
    except (ConnectionError, OSError):
        return
    finally:
        port.close()
        client.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0))
    listener.listen(1)
    print("PORT=%d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        serve(client)


if __name__ == "__main__":
    main()
