#!/usr/bin/python3
"""Makes a linked pair of pseudo-terminals with socat for serial tests.

  /usr/bin/python3 pty_pair.py DIR

Creates DIR/ours (for the program's link) and DIR/device (for a peer such as
`modbus_server.py --serial DIR/device`), prints "READY <DIR/ours> <DIR/device>" once both
exist, and keeps the pair until it is terminated.
"""

import os
import signal
import subprocess
import sys
import time


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ours = os.path.join(sys.argv[1], "ours")
    device = os.path.join(sys.argv[1], "device")
    socat = subprocess.Popen(
        ["/usr/bin/socat", f"pty,raw,echo=0,link={ours}", f"pty,raw,echo=0,link={device}"]
    )
    signal.signal(signal.SIGTERM, lambda *_: (socat.terminate(), sys.exit(0)))
    for _ in range(500):
        if os.path.exists(ours) and os.path.exists(device):
            print(f"READY {ours} {device}", flush=True)
            sys.exit(socat.wait())
        if socat.poll() is not None:
            break
        time.sleep(0.01)
    socat.kill()
    sys.exit("socat made no pty pair")


if __name__ == "__main__":
    main()
