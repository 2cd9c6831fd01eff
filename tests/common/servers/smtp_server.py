#!/usr/bin/python3
"""A small SMTP responder for the tests, on 127.0.0.1 at a free port.

Prints "PORT <n>" once listening. Each accepted message is written to <dir>/msg-<k>.eml;
every command line received goes to <dir>/commands.log (credentials masked).

Modes: normal, badpass (535 for any login), refuse (550 for recipients containing "refused"),
nologin (no AUTH capability), hang (accepts the connection and never answers),
starttls (offers STARTTLS and declines it with 454).
"""
import argparse
import asyncio
import base64
import os
import sys


class Session:
    def __init__(self, args, reader, writer):
        self.args, self.reader, self.writer = args, reader, writer
        self.authed = False

    def log(self, line):
        with open(os.path.join(self.args.dir, "commands.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    async def reply(self, text):
        self.writer.write((text + "\r\n").encode())
        await self.writer.drain()

    async def readline(self):
        line = await self.reader.readline()
        if not line:
            raise ConnectionError("closed")
        return line.rstrip(b"\r\n").decode("utf-8", "replace")

    def check(self, user, password):
        return self.args.mode != "badpass" and user == self.args.user and password == self.args.password

    async def run(self):
        if self.args.mode == "hang":
            await asyncio.sleep(3600)
            return
        await self.reply("220 localhost test SMTP ready")
        mail_from, rcpts = None, []
        while True:
            line = await self.readline()
            cmd = line.split(" ", 1)[0].upper()
            self.log("AUTH " + line.split(" ")[1] if cmd == "AUTH" and " " in line else line)
            if cmd == "EHLO":
                caps = ["250-localhost", "250-8BITMIME"]
                if self.args.mode == "starttls":
                    caps.append("250-STARTTLS")
                if self.args.mode != "nologin":
                    caps.append("250-AUTH LOGIN PLAIN")
                caps.append("250 SIZE 104857600")
                await self.reply("\r\n".join(caps))
            elif cmd == "HELO":
                await self.reply("250 localhost")
            elif cmd == "STARTTLS":
                await self.reply("454 4.7.0 TLS not available")
            elif cmd == "AUTH":
                parts = line.split(" ")
                mech = parts[1].upper() if len(parts) > 1 else ""
                if mech == "PLAIN":
                    if len(parts) > 2:
                        blob = parts[2]
                    else:
                        await self.reply("334 ")
                        blob = await self.readline()
                    fields = base64.b64decode(blob).split(b"\0")
                    user, password = fields[1].decode(), fields[2].decode()
                elif mech == "LOGIN":
                    if len(parts) > 2:
                        user = base64.b64decode(parts[2]).decode()
                    else:
                        await self.reply("334 VXNlcm5hbWU6")
                        user = base64.b64decode(await self.readline()).decode()
                    await self.reply("334 UGFzc3dvcmQ6")
                    password = base64.b64decode(await self.readline()).decode()
                else:
                    await self.reply("504 5.5.4 Unrecognized authentication type")
                    continue
                if self.check(user, password):
                    self.authed = True
                    self.log("LOGIN OK " + user)
                    await self.reply("235 2.7.0 Authentication successful")
                else:
                    await self.reply("535 5.7.8 Authentication credentials invalid")
            elif cmd == "MAIL":
                mail_from, rcpts = line[10:].strip(), []
                await self.reply("250 2.1.0 OK")
            elif cmd == "RCPT":
                addr = line[8:].strip()
                if self.args.mode == "refuse" and "refused" in addr:
                    await self.reply("550 5.1.1 Mailbox unavailable")
                else:
                    rcpts.append(addr)
                    await self.reply("250 2.1.5 OK")
            elif cmd == "DATA":
                await self.reply("354 End data with <CR><LF>.<CR><LF>")
                data = bytearray()
                while True:
                    raw = await self.reader.readline()
                    if not raw:
                        raise ConnectionError("closed in DATA")
                    if raw in (b".\r\n", b".\n"):
                        break
                    if raw.startswith(b".."):
                        raw = raw[1:]
                    data += raw
                index = len([n for n in os.listdir(self.args.dir) if n.endswith(".eml")]) + 1
                path = os.path.join(self.args.dir, "msg-%d.eml" % index)
                with open(path + ".tmp", "wb") as f:
                    f.write(("X-Envelope-From: %s\r\nX-Envelope-To: %s\r\nX-Authenticated: %s\r\n"
                             % (mail_from, ",".join(rcpts), "yes" if self.authed else "no")).encode())
                    f.write(data)
                os.replace(path + ".tmp", path)
                await self.reply("250 2.0.0 OK queued")
            elif cmd == "RSET":
                mail_from, rcpts = None, []
                await self.reply("250 OK")
            elif cmd == "NOOP":
                await self.reply("250 OK")
            elif cmd == "QUIT":
                await self.reply("221 Bye")
                return
            else:
                await self.reply("502 5.5.2 Command not implemented")


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--mode", default="normal")
    p.add_argument("--user", default="sender@example.com")
    p.add_argument("--password", default="secret")
    args = p.parse_args()

    async def handle(reader, writer):
        try:
            await Session(args, reader, writer).run()
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            writer.close()

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
