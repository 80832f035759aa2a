#!/usr/bin/env python3
"""A stand-in for the maker's site: a real HTTPS server on 127.0.0.1.

    site_server.py DIR [--port N] [--authority trusted|unknown]

DIR is a folder of the test's own. At start the server makes (once per DIR)
two certificate authorities with openssl, "trusted" and "unknown", each with
a server certificate for 127.0.0.1 and localhost:

    DIR/pki/trusted/ca.pem   the authority a test hands to the program
                             through SSL_CERT_FILE
    DIR/pki/trusted/certs/   the same authority as a hashed folder, for
                             SSL_CERT_DIR
    DIR/pki/unknown/...      an authority the program is never told about

and serves with the server certificate of the authority named by
--authority. --port 0 (the default) takes a free port.

What it answers is read from DIR/site.json on every request, so a test can
change it between calls:

    {"routes": {"/apps/pelorin/version.json": ROUTE, ...}}

where a ROUTE holds any of
    "json":     a value, sent as its JSON text
    "body":     a text, sent as it is
    "pad":      N: that many spaces after the body
    "filler":   N: a JSON object of exactly N bytes, {"version":"9.9.9",
                "notes":"xxx..."}, whose value ends only at its last byte
    "endless":  true: a body that never ends (until the client goes away)
    "status":   the status (200 by default; 302 when "location" is given)
    "location": the Location header of a redirect
    "delay":    seconds to wait before answering
A path without a route answers 404. The same routes are also served over
plain HTTP on a second free port, written to DIR/plain-port, so that a test
can offer an http address that would answer.

Every request is appended to DIR/requests.log as one JSON line
{"path", "cacheControl", "userAgent"}. Once listening the server writes its
port to DIR/port and prints "ready PORT". It ends by itself when DIR is
removed or the process that started it ends.
"""

import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

POLL_SECONDS = 0.2
ENDLESS_CHUNK = b" " * 65536


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_authority(folder, name):
    """An authority and a server certificate signed by it, in `folder`."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
            "-subj", f"/CN=Pelorin test authority {name}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2",
            "-extfile", "server.ext", cwd=folder)
    certs = os.path.join(folder, "certs")
    os.makedirs(certs, exist_ok=True)
    with open(os.path.join(folder, "ca.pem")) as src, open(os.path.join(certs, "ca.pem"), "w") as dst:
        dst.write(src.read())
    openssl("rehash", certs, cwd=folder)


def make_pki(root):
    """Both authorities, made once; a half-made folder from a killed run is
    made again."""
    done = os.path.join(root, "done")
    if os.path.exists(done):
        return
    for name in ("trusted", "unknown"):
        make_authority(os.path.join(root, name), name)
    open(done, "w").close()


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "PelorinTestSite/1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        work = self.server.work
        with self.server.log_lock, open(os.path.join(work, "requests.log"), "a") as log:
            log.write(json.dumps({
                "path": self.path,
                "cacheControl": self.headers.get("Cache-Control"),
                "userAgent": self.headers.get("User-Agent"),
            }) + "\n")
        try:
            with open(os.path.join(work, "site.json")) as f:
                routes = json.load(f).get("routes", {})
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path.split("?")[0])
        if route is None:
            self.answer(404, b"not found")
            return
        time.sleep(float(route.get("delay", 0)))
        if "location" in route:
            self.send_response(int(route.get("status", 302)))
            self.send_header("Location", route["location"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status = int(route.get("status", 200))
        if route.get("endless"):
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            self.wfile.write(b'{"version":"9.9.9","notes":"')
            try:
                while True:
                    self.wfile.write(ENDLESS_CHUNK)
            except OSError:
                return
        if "filler" in route:
            head, tail = b'{"version":"9.9.9","notes":"', b'"}'
            body = head + b"x" * (int(route["filler"]) - len(head) - len(tail)) + tail
        elif "json" in route:
            body = json.dumps(route["json"], ensure_ascii=False).encode()
        else:
            body = str(route.get("body", "")).encode()
        body += b" " * int(route.get("pad", 0))
        self.answer(status, body)

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Refused handshakes (the unknown-authority case) and clients that
        # stop reading are part of the tests, not faults of the server.
        pass


def watch(work, parent):
    while os.path.isdir(work) and os.getppid() == parent:
        time.sleep(POLL_SECONDS)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--authority", choices=("trusted", "unknown"), default="trusted")
    args = parser.parse_args()
    work = os.path.abspath(args.dir)
    parent = os.getppid()
    make_pki(os.path.join(work, "pki"))
    pki = os.path.join(work, "pki", args.authority)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
    server = Server(("127.0.0.1", args.port), Handler)
    # The handshake runs in the request's own thread, so a client that
    # stalls in it never holds up the others.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    server.work = work
    server.log_lock = threading.Lock()
    threading.Thread(target=watch, args=(work, parent), daemon=True).start()

    plain = Server(("127.0.0.1", 0), Handler)
    plain.work = work
    plain.log_lock = server.log_lock
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    write_port(work, "plain-port", plain.server_address[1])

    port = server.server_address[1]
    write_port(work, "port", port)
    print(f"ready {port}", flush=True)
    server.serve_forever()


def write_port(work, name, port):
    with open(os.path.join(work, name + ".tmp"), "w") as f:
        f.write(str(port))
    os.replace(os.path.join(work, name + ".tmp"), os.path.join(work, name))


if __name__ == "__main__":
    sys.exit(main())
