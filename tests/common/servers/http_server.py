#!/usr/bin/python3
"""HTTP server for the tests: the cloud disk's token and file endpoints, the download site.

Started by tests/common/test_servers.h on 127.0.0.1 at a free port; prints "PORT <n>".
Every request is appended to --log as one JSON line: method, path, query, form fields and,
for file parts, their file name, size and MD5.

Replies: --routes names a JSON file, read again for each request, mapping
"METHOD /path" or "METHOD /path?method=<m>" to a reply or a list of replies (used in turn,
the last one repeating):
  {"status": 200, "body": "text" | {json}, "file": "path", "length": n, "chunk": n,
   "chunk_delay": seconds, "close_after": n, "headers": {name: value}}, or {"default": true} for the built-in reply.
Without a route the cloud disk answers as the real one does when all goes well.
--tls names a PEM file (certificate and key) to serve https with instead of http.
"""
import argparse
import email.parser
import email.policy
import hashlib
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
USED = {}


def load_routes(path):
    if not path or not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def parse_form(content_type, body):
    fields, files, order = {}, {}, []
    if not content_type.startswith("multipart/form-data"):
        return fields, files, order
    msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    for part in msg.iter_parts():
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        filename = part.get_param("filename", header="content-disposition")
        order.append(name)
        if filename is not None:
            files[name] = {"filename": filename, "size": len(data),
                           "md5": hashlib.md5(data).hexdigest()}
        else:
            fields[name] = data.decode("utf-8")
    return fields, files, order


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        fields, files, order = parse_form(self.headers.get("Content-Type", ""), body)
        entry = {"method": self.command, "path": url.path, "query": query, "fields": fields,
                 "files": files, "order": order,
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        with LOCK:
            with open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
        reply = self.pick_reply(url.path, query, files)
        self.send(reply)

    do_GET = handle_any
    do_POST = handle_any

    def pick_reply(self, path, query, files):
        routes = load_routes(self.server.routes_path)
        keys = []
        if "method" in query:
            keys.append(f"{self.command} {path}?method={query['method']}")
        keys.append(f"{self.command} {path}")
        for key in keys:
            if key in routes:
                r = routes[key]
                if isinstance(r, list):
                    with LOCK:
                        i = USED.get(key, 0)
                        USED[key] = i + 1
                    r = r[min(i, len(r) - 1)]
                if r.get("default"):
                    break
                return r
        return self.default_reply(path, query, files)

    def default_reply(self, path, query, files):
        if path == "/oauth/2.0/token":
            grant = query.get("grant_type", "")
            return {"body": {"access_token": "AT-" + grant, "refresh_token": "RT-" + grant,
                             "expires_in": 2592000, "scope": "basic netdisk"}}
        if path == "/rest/2.0/xpan/file" and query.get("method") == "precreate":
            return {"body": {"errno": 0, "uploadid": "UPLOAD-1", "return_type": 1, "block_list": []}}
        if path == "/rest/2.0/pcs/superfile2" and query.get("method") == "upload":
            md5 = files.get("file", {}).get("md5", "")
            return {"body": {"md5": md5, "request_id": 1}}
        if path == "/rest/2.0/xpan/file" and query.get("method") == "create":
            return {"body": {"errno": 0, "fs_id": 1, "path": query.get("path", "")}}
        root = self.server.root
        if root:
            local = os.path.normpath(os.path.join(root, path.lstrip("/")))
            if local.startswith(os.path.abspath(root)) and os.path.isfile(local):
                return {"file": local}
        return {"status": 404, "body": "not found"}

    def send(self, r):
        status = r.get("status", 200)
        if "file" in r:
            with open(r["file"], "rb") as f:
                data = f.read()
        else:
            b = r.get("body", "")
            data = (json.dumps(b, ensure_ascii=False, separators=(",", ":")) if isinstance(b, (dict, list))
                    else b).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", r.get("type", "application/octet-stream" if "file" in r
                                               else "application/json; charset=utf-8"))
        self.send_header("Content-Length", str(r.get("length", len(data))))
        for name, value in r.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = r.get("chunk", 0) or len(data) or 1
        delay = r.get("chunk_delay", 0)
        limit = r.get("close_after", len(data))
        sent = 0
        try:
            while sent < min(limit, len(data)):
                piece = data[sent:min(sent + chunk, limit)]
                self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                if delay and sent < len(data):
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--routes", default="")
    ap.add_argument("--root", default="")
    ap.add_argument("--tls", default="")
    a = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if a.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    server.log_path = a.log
    server.routes_path = a.routes
    server.root = os.path.abspath(a.root) if a.root else ""
    print("PORT", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
