#!/usr/bin/python3
"""A misbehaving Modbus device for tests: faults that a well-behaved server cannot make.

Usage (standard library only; run with /usr/bin/python3):

  fault_peer.py --mode MODE [--host 127.0.0.1] [--port 0] [--unit 1] [--delay 4.0]
  fault_peer.py --mode MODE --serial /path/to/pty [--unit 1] [--delay 4.0]
  fault_peer.py --serial /path/to/pty --bus 3=exception-1,4=normal,5=bad-crc

TCP (default): listens on --host (must lie in 127.0.0.0/8) and --port (0: the system
picks one), prints the port number on one line of standard output, then serves any number
of connections, one thread each, until killed.
Serial (--serial PATH): serves Modbus RTU on the terminal at PATH (one end of a socat pty
pair), prints "ready" on one line, then serves until killed.

The device: holding register N starts at the value N and keeps what is written; input
register N reads holding register N plus 1; coils start off and keep what is written;
discrete input N is on when N is odd. Requests at addresses 1000 to 1255 answer with the
exception code (address - 1000), e.g. address 1007 gives exception 7. Function codes 1-6,
15 and 16; other codes answer exception 1.

Options for every mode:
  --holes LIST       addresses the device does not have ("5,7,20-29"): a request whose
                     range covers one answers exception 2 (IllegalDataAddress)
  --pace SECONDS     every answer is sent after this pause
  --bus SPEC         serial: several devices on the one line, "UNIT=MODE,..."; MODE is one
                     of the modes below or exception-N (every request answers exception N);
                     unit ids not named stay silent. Replaces --mode and --unit.

Modes (how every answer goes wrong, unless said otherwise):
  normal             answers correctly
  wrong-transaction  TCP: the answer carries the request's transaction id + 1
  zero-transaction   TCP: the first answer of each connection carries transaction id 0;
                     later ones are right
  wrong-unit         the answer carries another unit id (unit + 1)
  late               the first request of each connection (serial: the first request) is
                     answered after --delay seconds; later ones at once
  split              the answer is sent one byte at a time, 10 ms apart
  oversized          TCP: the MBAP length field says 65535; serial: byte count 255
  bad-crc            serial: the answer's CRC is wrong (TCP: answered correctly)
  silence            requests are read and never answered
  close              TCP: the connection is closed once a request has arrived
"""

import argparse
import ipaddress
import os
import select
import socket
import struct
import sys
import termios
import threading
import time
import tty

MODES = ("normal", "wrong-transaction", "zero-transaction", "wrong-unit", "late", "split", "oversized",
         "bad-crc", "silence", "close")


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def parse_holes(text):
    holes = set()
    for part in filter(None, (text or "").split(",")):
        first, _, last = part.partition("-")
        holes.update(range(int(first), int(last or first) + 1))
    return holes


def parse_bus(text):
    """{unit: mode} from "3=exception-1,4=normal"."""
    bus = {}
    for part in filter(None, (text or "").split(",")):
        unit, _, mode = part.partition("=")
        if mode not in MODES and not mode.startswith("exception-"):
            sys.exit(f"fault_peer: unknown mode in --bus: {mode}")
        bus[int(unit)] = mode
    return bus


def covered(pdu):
    """Addresses a request covers (one for the single writes)."""
    address, count = struct.unpack(">HH", pdu[1:5])
    if pdu[0] in (5, 6):
        count = 1
    return range(address, address + max(count, 1))


class Device:
    """Coils and registers shared by all connections."""

    def __init__(self, holes=()):
        self.lock = threading.Lock()
        self.registers = {}
        self.coils = {}
        self.holes = set(holes)

    def answer(self, pdu):
        function = pdu[0]
        if len(pdu) < 5:
            return bytes([function | 0x80, 3])
        address, count = struct.unpack(">HH", pdu[1:5])
        if 1000 <= address < 1256:
            return bytes([function | 0x80, address - 1000])
        if self.holes and any(a in self.holes for a in covered(pdu)):
            return bytes([function | 0x80, 2])
        with self.lock:
            if function in (1, 2):
                data = bytearray((count + 7) // 8)
                for i in range(count):
                    a = (address + i) & 0xFFFF
                    on = self.coils.get(a, False) if function == 1 else a % 2 == 1
                    if on:
                        data[i // 8] |= 1 << (i % 8)
                return bytes([function, len(data) & 0xFF]) + bytes(data)
            if function in (3, 4):
                words = []
                for i in range(count):
                    a = (address + i) & 0xFFFF
                    value = self.registers.get(a, a)
                    words.append((value + (1 if function == 4 else 0)) & 0xFFFF)
                body = b"".join(struct.pack(">H", w) for w in words)
                return bytes([function, len(body) & 0xFF]) + body
            if function == 5:
                self.coils[address] = count == 0xFF00
                return bytes(pdu[:5])
            if function == 6:
                self.registers[address] = count
                return bytes(pdu[:5])
            if function == 15:
                for i in range(count):
                    if 6 + i // 8 < len(pdu):
                        self.coils[(address + i) & 0xFFFF] = bool(pdu[6 + i // 8] >> (i % 8) & 1)
                return bytes(pdu[:5])
            if function == 16:
                for i in range(count):
                    if 7 + 2 * i < len(pdu):
                        value = struct.unpack(">H", pdu[6 + 2 * i:8 + 2 * i])[0]
                        self.registers[(address + i) & 0xFFFF] = value
                return bytes(pdu[:5])
        return bytes([function | 0x80, 1])


def read_exact(read, count):
    """Reads exactly count bytes with read(n); None at end of stream."""
    data = b""
    while len(data) < count:
        chunk = read(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def send_reply(write, reply, mode, pace=0.0):
    if pace > 0:
        time.sleep(pace)
    if mode == "split":
        for i in range(len(reply)):
            write(reply[i:i + 1])
            time.sleep(0.01)
    else:
        write(reply)


def serve_tcp_connection(conn, device, args):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    write_lock = threading.Lock()
    first = True

    def write(data):
        with write_lock:
            try:
                conn.sendall(data)
            except OSError:
                pass

    try:
        while True:
            header = read_exact(conn.recv, 7)
            if header is None:
                return
            transaction, protocol, length, unit = struct.unpack(">HHHB", header)
            pdu = read_exact(conn.recv, max(length - 1, 0))
            if pdu is None:
                return
            if args.mode == "close":
                return
            if args.mode == "silence":
                continue
            answer = device.answer(pdu)
            if args.mode == "wrong-transaction":
                transaction = (transaction + 1) & 0xFFFF
            if args.mode == "zero-transaction" and first:
                transaction = 0
            if args.mode == "wrong-unit":
                unit = (unit + 1) & 0xFF
            length_field = 0xFFFF if args.mode == "oversized" else len(answer) + 1
            reply = struct.pack(">HHHB", transaction, 0, length_field, unit) + answer
            if args.mode == "late" and first:
                timer = threading.Timer(args.delay, write, (reply,))
                timer.daemon = True
                timer.start()
            else:
                send_reply(write, reply, args.mode, args.pace)
            first = False
    except OSError:
        return
    finally:
        conn.close()


def serve_tcp(device, args):
    if ipaddress.ip_address(args.host) not in ipaddress.ip_network("127.0.0.0/8"):
        sys.exit("fault_peer: --host must be a 127.0.0.0/8 address")
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.host, args.port))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve_tcp_connection, args=(conn, device, args),
                         daemon=True).start()


def serve_serial(device, args):
    fd = os.open(args.serial, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attributes = termios.tcgetattr(fd)
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
    write_lock = threading.Lock()

    def read(count):
        select.select([fd], [], [])
        return os.read(fd, count)

    def write(data):
        with write_lock:
            os.write(fd, data)

    bus = parse_bus(args.bus) or {args.unit: args.mode}
    print("ready", flush=True)
    first = True
    while True:
        head = read_exact(read, 2)
        if head is None:
            return
        unit, function = head
        if function in (15, 16):
            meta = read_exact(read, 5)
            rest = read_exact(read, meta[4] + 2)
            frame = head + meta + rest
        elif 1 <= function <= 6:
            frame = head + read_exact(read, 6)
        else:
            termios.tcflush(fd, termios.TCIFLUSH)  # out of step: drop what is there
            continue
        if crc16(frame[:-2]) != struct.unpack("<H", frame[-2:])[0]:
            continue
        mode = bus.get(unit)
        if mode is None or mode in ("silence", "close"):
            continue  # no such device on the bus, or one that keeps quiet
        if mode.startswith("exception-"):
            answer = bytes([function | 0x80, int(mode.split("-")[1])])
        else:
            answer = device.answer(frame[1:-2])
        if mode == "oversized":
            answer = bytes([answer[0], 0xFF]) + answer[2:]
        if mode == "wrong-unit":
            unit = (unit + 1) & 0xFF
        body = bytes([unit]) + answer
        crc = crc16(body)
        if mode == "bad-crc":
            crc ^= 0xFFFF
        reply = body + struct.pack("<H", crc)
        if mode == "late" and first:
            timer = threading.Timer(args.delay, write, (reply,))
            timer.daemon = True
            timer.start()
        else:
            send_reply(write, reply, mode, args.pace)
        first = False


def main():
    parser = argparse.ArgumentParser(description="A misbehaving Modbus device for tests.")
    parser.add_argument("--mode", choices=MODES, default="normal")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--unit", type=int, default=1, help="serial: the unit id served")
    parser.add_argument("--delay", type=float, default=4.0, help="seconds, for --mode late")
    parser.add_argument("--serial", help="serve Modbus RTU on this terminal instead of TCP")
    parser.add_argument("--holes", help="addresses the device does not have, e.g. 5,20-29")
    parser.add_argument("--pace", type=float, default=0.0, help="seconds before each answer")
    parser.add_argument("--bus", help="serial: UNIT=MODE,... devices on the line")
    args = parser.parse_args()
    device = Device(parse_holes(args.holes))
    try:
        if args.serial:
            serve_serial(device, args)
        else:
            serve_tcp(device, args)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
