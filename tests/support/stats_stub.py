#!/usr/bin/env python3
"""A loopback HTTPS server that records what is sent to it, for the tests of the usage reports.

Usage: stats_stub.py FOLDER [STATUS]
Makes a private certificate authority and a certificate for 127.0.0.1 in FOLDER (ca.pem is the
file the client must trust), listens on a free port of 127.0.0.1, writes that port to
FOLDER/port once it listens, and appends one JSON line per request to FOLDER/requests.jsonl:
{"method", "path", "headers": {name: value}, "body"}. Answers every request with STATUS
(default 200) and a small JSON body, except the paths listed in FOLDER/routes.json
({path: {"file", "status", "length"}}, reread at every request): those answer with the bytes of
FOLDER/<file> and their status, and without a Content-Length header (the end of the body is the
end of the connection) when "length" is false, or announcing that number when it is one. Runs until killed.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

folder = sys.argv[1]
status = int(sys.argv[2]) if len(sys.argv) > 2 else 200


def run(*args):
    subprocess.run(["openssl", *args], check=True, cwd=folder,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
    "-subj", "/CN=stub test authority",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
with open(os.path.join(folder, "server.ext"), "w") as f:
    f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "server.ext")

lock = threading.Lock()


def routes():
    try:
        with open(os.path.join(folder, "routes.json"), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}

log_path = os.path.join(folder, "requests.jsonl")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        entry = {"method": self.command, "path": self.path,
                 "headers": {k: v for k, v in self.headers.items()}, "body": body}
        with lock, open(log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")
        route = routes().get(self.path)
        if route is not None:
            self.serve(route)
            return
        answer = b'{"ok":true}'
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def serve(self, route):
        with open(os.path.join(folder, route["file"]), "rb") as f:
            answer = f.read()
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "application/octet-stream")
        length = route.get("length", True)
        if length is True:
            self.send_header("Content-Length", str(len(answer)))
        elif length is not False:
            # An announced length of the test's choosing (the body is cut short at the close).
            self.send_header("Content-Length", str(length))
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(answer)

    do_GET = record
    do_POST = record

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
