#!/usr/bin/env python3
"""A stored e-mail's body text and attachments as Python's email package reads
them: the second, independent reading that mime_exact_test holds the store's
extraction against. The parts are chosen by the store's rules
(docs/david-store.md, "E-mails"); the bytes are Python's own.

mime_reference.py OUTPUT MAIL writes one JSON object to OUTPUT:
  {"body": hex of the body text (UTF-8) or null, "html": the body is HTML,
   "attachments": [[name, hex of the bytes], ...]}
"""

import email
import email.message
import email.policy
import json
import sys

# Python parses an attached message into objects and keeps none of its bytes.
# Read as another type, it is a leaf that Python hands over as it stands in the
# mail; that holds for the parts of a digest without a type of their own, too.
OPAQUE = "application/x-qv-message"


class AttachedMessagesAsBytes(email.message.EmailMessage):
    def get_content_type(self):
        content_type = super().get_content_type()
        return OPAQUE if content_type == "message/rfc822" else content_type


def parse(raw, message_class=email.message.EmailMessage):
    return email.message_from_bytes(raw, message_class, policy=email.policy.default)


def is_inline_text(part):
    return (part.get_content_type() in ("text/plain", "text/html")
            and part.get_content_disposition() != "attachment"
            and part.get_filename() is None)


def text_of(part):
    data = part.get_payload(decode=True)
    return data.decode(part.get_param("charset") or "utf-8")


def message_attachment(part):
    raw = part.get_payload(decode=True)
    name = part.get_filename()
    if not name:
        subject = parse(raw).get("subject")
        name = (str(subject) if subject else "Nachricht") + ".eml"
    return [name, raw.hex()]


def walk(part, found):
    """Multiparts are walked, attached messages are leaves, in MIME order."""
    if part.get_content_maintype() == "multipart":
        for child in part.iter_parts():
            walk(child, found)
        return
    ctype = part.get_content_type()
    if is_inline_text(part) and ctype not in found["texts"]:
        found["texts"][ctype] = text_of(part)
        return
    if ctype == OPAQUE:
        found["attachments"].append(message_attachment(part))
    elif part.get_content_disposition() == "attachment" or part.get_filename() is not None:
        found["attachments"].append([part.get_filename() or "",
                                     part.get_payload(decode=True).hex()])


def main(output, mail):
    with open(mail, "rb") as f:
        raw = f.read()
    found = {"texts": {}, "attachments": []}
    walk(parse(raw, AttachedMessagesAsBytes), found)
    texts = found["texts"]
    body = texts.get("text/plain", texts.get("text/html"))
    with open(output, "w", encoding="utf-8") as f:
        json.dump({"body": None if body is None else body.encode("utf-8").hex(),
                   "html": "text/plain" not in texts and "text/html" in texts,
                   "attachments": found["attachments"]}, f)


if __name__ == "__main__":
    main(*sys.argv[1:])
