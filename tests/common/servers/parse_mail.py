#!/usr/bin/python3
"""Prints a stored message as JSON, read with Python's email package: decoded headers,
the plain-text body and each attachment's file name, size and sha256."""
import email
import email.policy
import hashlib
import json
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
out = {
    "subject": str(msg["subject"]),
    "from": str(msg["from"]),
    "from_name": msg["from"].addresses[0].display_name,
    "from_addr": msg["from"].addresses[0].addr_spec,
    "to": [a.addr_spec for a in msg["to"].addresses],
    "envelope_to": msg["X-Envelope-To"],
    "authenticated": msg["X-Authenticated"],
    "attachments": [],
}
raw = open(sys.argv[1], "rb").read()
out["raw_subject_line"] = [l for l in raw.split(b"\r\n") if l.startswith(b"Subject:")][0].decode()
body = msg.get_body(preferencelist=("plain",))
out["body"] = body.get_content() if body is not None else None
for part in msg.iter_attachments():
    data = part.get_payload(decode=True)
    out["attachments"].append({
        "filename": part.get_filename(),
        "content_type": part.get_content_type(),
        "size": len(data),
        "sha256": hashlib.sha256(data).hexdigest(),
    })
print(json.dumps(out, ensure_ascii=False))
