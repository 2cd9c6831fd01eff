#!/usr/bin/python3
"""An FTP server for the tests (pyftpdlib), on 127.0.0.1 at a free port.

Prints "PORT <n>" once listening. Serves <root> to one user; every command received goes to
<log> as one line (the password masked). Mode "noutf8" leaves UTF8 out of FEAT; mode
"readonly" lets the user list and make folders but not store files.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--mode", default="normal")
    p.add_argument("--user", default="ftpuser")
    p.add_argument("--password", default="ftpsecret")
    args = p.parse_args()
    logging.basicConfig(level=logging.CRITICAL)

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            with open(args.log, "a", encoding="utf-8") as f:
                f.write(("PASS ***" if cmd == "PASS" else line) + "\n")
            return super().pre_process_command(line, cmd, arg)

        def ftp_FEAT(self, line):
            if args.mode != "noutf8":
                return super().ftp_FEAT(line)
            self.push("211-Features supported:\r\n EPSV\r\n SIZE\r\n")
            self.respond("211 End FEAT.")

    authorizer = DummyAuthorizer()
    perm = "elrm" if args.mode == "readonly" else "elradfmwMT"
    authorizer.add_user(args.user, args.password, args.root, perm=perm)
    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1
    Handler.passive_ports = None
    Handler.use_encoding = "utf8"
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
