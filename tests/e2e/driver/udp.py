"""UDP datagrams to 127.0.0.1, sent from the driver's own socket."""

import socket


def free_port(preferred=0):
    """A UDP port that was free on every address a moment ago: preferred when it was, otherwise
    one the system picks."""
    for port in (preferred, 0):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            try:
                probe.bind(("0.0.0.0", port))
            except OSError:
                continue
            return probe.getsockname()[1]
    raise OSError("no free UDP port")


def send(port, datagrams):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        for datagram in datagrams:
            sender.sendto(datagram, ("127.0.0.1", port))
