"""Drives the built Quorvellin program as a user would: on an X display, through its accessibility
interface, with a pseudo-terminal as its COM port and UDP datagrams from this process."""
