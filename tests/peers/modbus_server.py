#!/usr/bin/python3
"""A configurable Modbus server for the integration tests, on Debian's pymodbus 3.0.

Modbus TCP on 127.0.0.x, or Modbus RTU on one end of a pty pair (socat):

  /usr/bin/python3 modbus_server.py --tcp 0 [--host 127.0.0.1] [--config FILE] [--log FILE]
  /usr/bin/python3 modbus_server.py --serial /path/to/pty-end [--baud 9600] [--config FILE]

Prints "READY <port>" (TCP, the bound port) or "READY <path>" (serial) on stdout once it
listens, then serves until killed.

The configuration is a JSON object (file given by --config, or inline with --config-json):
  "unit":            unit id served (default 1); other unit ids get GatewayTargetDevice (11)
  "coils", "discrete_inputs", "holding", "input":
                     {"<address>": value, ...} initial values (everything else is 0)
  "exceptions":      {"<address>": code, ...} a request starting at that address, of any
                     function code, answers that exception code (any code 0..255, e.g. 7)
  "silent":          [address, ...] requests starting there are never answered
  "delay":           {"<address>": seconds, ...} requests starting there are answered late
  "delay_all":       seconds added before every other answer (default 0)
  "broadcast":       true: unit id 0 is the broadcast address (applied, never answered)
Addresses are zero-based. Writes change the values, so a later read shows them.
--log FILE appends one line per request received: "<unit> <function code> <address>".
"""

import argparse
import asyncio
import json
import sys

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import (
    ModbusConnectedRequestHandler,
    ModbusSerialServer,
    ModbusSingleRequestHandler,
    ModbusTcpServer,
)

SIZE = 65536


def block(values):
    data = [0] * SIZE
    for address, value in (values or {}).items():
        data[int(address)] = int(value)
    return ModbusSequentialDataBlock(0, data)


def make_handler(base, config, log_path):
    exceptions = {int(a): int(c) for a, c in config.get("exceptions", {}).items()}
    silent = {int(a) for a in config.get("silent", [])}
    delays = {int(a): float(s) for a, s in config.get("delay", {}).items()}
    delay_all = float(config.get("delay_all", 0))

    class Handler(base):
        def execute(self, request, *addr):
            address = getattr(request, "address", None)
            if log_path:
                with open(log_path, "a", encoding="ascii") as log:
                    log.write(f"{request.unit_id} {request.function_code} {address}\n")
            if address in silent:
                return
            if address in exceptions:
                response = request.doException(exceptions[address])
                response.transaction_id = request.transaction_id
                response.unit_id = request.unit_id
                self.send(response, *addr)
                return
            delay = delays.get(address, delay_all)
            if delay > 0:
                asyncio.get_event_loop().call_later(delay, base.execute, self, request, *addr)
                return
            base.execute(self, request, *addr)

    return Handler


async def serve(args, config):
    slave = ModbusSlaveContext(
        co=block(config.get("coils")),
        di=block(config.get("discrete_inputs")),
        hr=block(config.get("holding")),
        ir=block(config.get("input")),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={int(config.get("unit", 1)): slave}, single=False)
    if args.serial:
        handler = make_handler(ModbusSingleRequestHandler, config, args.log)
        server = ModbusSerialServer(
            context, framer=ModbusRtuFramer, port=args.serial, baudrate=args.baud,
            handler=handler, broadcast_enable=bool(config.get("broadcast", False)),
        )
        await server.start()
        print(f"READY {args.serial}", flush=True)
        await asyncio.Event().wait()
    else:
        if not args.host.startswith("127."):
            sys.exit("the test server binds loopback addresses only")
        handler = make_handler(ModbusConnectedRequestHandler, config, args.log)
        server = ModbusTcpServer(
            context, framer=ModbusSocketFramer, address=(args.host, args.tcp),
            handler=handler, allow_reuse_address=True,
        )
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        port = server.server.sockets[0].getsockname()[1]
        print(f"READY {port}", flush=True)
        await task


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tcp", type=int, help="TCP port (0 picks a free one)")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--serial", help="pty end to serve RTU on")
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--config", help="JSON configuration file")
    parser.add_argument("--config-json", help="JSON configuration text")
    parser.add_argument("--log", help="file to append one line per request to")
    args = parser.parse_args()
    if (args.tcp is None) == (args.serial is None):
        parser.error("give exactly one of --tcp and --serial")
    config = {}
    if args.config:
        with open(args.config, encoding="utf-8") as text:
            config = json.load(text)
    elif args.config_json:
        config = json.loads(args.config_json)
    asyncio.run(serve(args, config))


if __name__ == "__main__":
    main()
