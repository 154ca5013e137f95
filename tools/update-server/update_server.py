#!/usr/bin/env python3
"""A local resource update server for tests and development.

Serves a folder over HTTP (or HTTPS with --cert/--key) on 127.0.0.1, on a free port that it
prints as the first line of its output, and stops by itself after --idle-timeout seconds
without a request. Standard library only.

Files: GET <path> serves <root>/<path> (the query string is ignored, so "?t=..." cache breakers
work). "Range: bytes=a-" and "bytes=a-b" get 206 with Content-Range; a start past the end gets
416 with "Content-Range: bytes */<size>".

Other endpoints:
  GET|POST /status/<code>   replies with that status (body "status <code>", none for 204/304)
  POST /echo                replies 200 with the request body
  GET /_ctl/fault?kind=K&path=P[&value=V][&times=N]
                            arms a fault for requests to path P (N times, default every time):
      cut        close the connection after V body bytes (the full length is announced)
      ignore_range  reply 200 with the whole file even to a Range request
      stall      wait V seconds before replying
      stall_body send the head and V body bytes, then wait "secs" seconds (&secs=S) before the rest
      bad_body   replace the body with bytes that are neither XML nor an archive
      no_length  send the body without Content-Length and close the connection
      status     reply with status V instead of the file
      redirect   reply 302 with "Location: V"
      traversal_package   serve a zip holding "../x" and an "Update.ver" with text V
      no_version_package  serve a zip that has no "Update.ver"
  GET /_ctl/reset           drops every fault and the request log
  GET /_ctl/log             the request log as JSON: [{"method","path","range","status","sent"}]
Control requests are not logged. A connection that closes without sending a request is logged
with the method "IDLE", a failed TLS handshake with the method "TLS".
"""

import argparse
import io
import json
import os
import posixpath
import ssl
import sys
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.lock = threading.Lock()
        self.faults = []  # dicts: kind, path, value, times (-1 = always), secs
        self.log = []
        self.last_activity = time.monotonic()

    def touch(self):
        with self.lock:
            self.last_activity = time.monotonic()

    def take_fault(self, path):
        """The first armed fault for the path, counted as used."""
        with self.lock:
            for f in self.faults:
                if f["path"] == path and f["times"] != 0:
                    if f["times"] > 0:
                        f["times"] -= 1
                    return dict(f)
        return None

    def record(self, entry):
        with self.lock:
            self.log.append(entry)


def make_zip(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name)  # kept as given, even "../x"
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return buf.getvalue()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MorvaneUpdateServer/1"
    state = None  # set by main

    def handle(self):
        self.served = 0
        try:
            super().handle()
        finally:
            if self.served == 0:
                self.state.record({"method": "IDLE", "path": "", "range": "", "status": 0, "sent": 0})

    def parse_request(self):
        ok = super().parse_request()
        if ok:
            self.served += 1
        return ok

    def log_message(self, fmt, *args):  # the request log is ours; keep stderr quiet
        pass

    # -- helpers --
    def _send(self, status, body, headers=None, length=True, fault=None, range_text=""):
        # Logged before a byte leaves: a client that has its answer may ask for the log at once,
        # on another connection that another thread serves.
        sent = 0
        if self.command != "HEAD" and body:
            if fault and fault["kind"] == "cut":
                sent = min(max(0, int(fault["value"] or 0)), len(body))
            else:
                sent = len(body)
        self.state.record({"method": self.command, "path": self.path_only, "range": range_text,
                           "status": status, "sent": sent})
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        if status in (204, 304):
            pass  # no body by definition: neither a length nor a close
        elif length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD" and body:
            if fault and fault["kind"] == "cut":
                self.wfile.write(body[:sent])
                self.wfile.flush()
                self.close_connection = True
            elif fault and fault["kind"] == "stall_body":
                n = max(0, int(fault["value"] or 0))
                self.wfile.write(body[:n])
                self.wfile.flush()
                time.sleep(float(fault.get("secs") or 1))
                try:
                    self.wfile.write(body[n:])
                except OSError:
                    pass
            else:
                self.wfile.write(body)

    def _read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def _parse(self):
        parsed = urllib.parse.urlsplit(self.path)
        self.path_only = urllib.parse.unquote(parsed.path)
        self.query = urllib.parse.parse_qs(parsed.query)

    def _control(self):
        q = {k: v[0] for k, v in self.query.items()}
        st = self.state
        if self.path_only == "/_ctl/reset":
            with st.lock:
                st.faults.clear()
                st.log.clear()
            body = b"ok"
        elif self.path_only == "/_ctl/fault":
            fault = {"kind": q.get("kind", ""), "path": q.get("path", ""), "value": q.get("value", ""),
                     "times": int(q.get("times", "-1")), "secs": q.get("secs", "1")}
            with st.lock:
                st.faults.append(fault)
            body = b"ok"
        elif self.path_only == "/_ctl/log":
            with st.lock:
                body = json.dumps(st.log).encode()
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _status_reply(self, code):
        body = b"" if code in (204, 304) else ("status %d" % code).encode()
        self._send(code, body)

    # -- methods --
    def do_POST(self):
        self.state.touch()
        self._parse()
        body = self._read_body()
        fault = self.state.take_fault(self.path_only)
        if fault and fault["kind"] == "stall":
            time.sleep(float(fault["value"] or 1))
        if fault and fault["kind"] == "status":
            return self._status_reply(int(fault["value"]))
        if self.path_only == "/echo":
            return self._send(200, body, {"Content-Type": "text/plain; charset=utf-8"}, fault=fault)
        if self.path_only.startswith("/status/"):
            return self._status_reply(int(self.path_only.split("/")[2] or 500))
        self._send(404, b"not found")

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        self.state.touch()
        self._parse()
        if self.path_only.startswith("/_ctl/"):
            return self._control()
        fault = self.state.take_fault(self.path_only)
        range_text = self.headers.get("Range") or ""
        if fault and fault["kind"] == "stall":
            time.sleep(float(fault["value"] or 1))
        if fault and fault["kind"] == "status":
            return self._status_reply(int(fault["value"]))
        if fault and fault["kind"] == "redirect":
            return self._send(302, b"moved", {"Location": fault["value"]}, range_text=range_text)
        if self.path_only.startswith("/status/"):
            try:
                return self._status_reply(int(self.path_only.split("/")[2]))
            except ValueError:
                return self._send(400, b"bad status")
        if fault and fault["kind"] == "traversal_package":
            data = make_zip([("Update.ver", fault["value"] or "0,0"), ("../x", "outside")])
            return self._serve_bytes(data, range_text, None)
        if fault and fault["kind"] == "no_version_package":
            data = make_zip([("readme.txt", "no version here")])
            return self._serve_bytes(data, range_text, None)
        rel = posixpath.normpath(self.path_only).lstrip("/")
        full = os.path.realpath(os.path.join(self.state.root, rel))
        if not full.startswith(self.state.root + os.sep) or not os.path.isfile(full):
            return self._send(404, b"not found", range_text=range_text)
        with open(full, "rb") as f:
            data = f.read()
        if fault and fault["kind"] == "bad_body":
            data = b"\xff\xfe<<this is not what you asked for" + b"\x00" * 16
        self._serve_bytes(data, range_text, fault)

    def _serve_bytes(self, data, range_text, fault):
        size = len(data)
        length = not (fault and fault["kind"] == "no_length")
        if range_text and not (fault and fault["kind"] == "ignore_range"):
            spec = range_text.strip()
            if spec.startswith("bytes=") and "," not in spec:
                a, _, b = spec[6:].partition("-")
                try:
                    start = int(a)
                    end = int(b) if b else size - 1
                except ValueError:
                    start, end = -1, -1
                if start >= size:
                    return self._send(416, b"", {"Content-Range": "bytes */%d" % size}, range_text=range_text)
                if 0 <= start <= end:
                    end = min(end, size - 1)
                    return self._send(206, data[start:end + 1],
                                      {"Content-Range": "bytes %d-%d/%d" % (start, end, size)},
                                      length=length, fault=fault, range_text=range_text)
        self._send(200, data, {"Accept-Ranges": "bytes"}, length=length, fault=fault, range_text=range_text)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    ssl_context = None

    def finish_request(self, request, client_address):
        if self.ssl_context is not None:
            try:
                request.settimeout(10)
                request = self.ssl_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (ssl.SSLError, OSError):
                # The client refused our certificate, or left: logged so tests can count attempts.
                Handler.state.record({"method": "TLS", "path": "", "range": "", "status": 0, "sent": 0})
                return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        pass  # a client cut off mid-reply is expected in fault tests


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True, help="folder to serve")
    ap.add_argument("--cert", help="PEM certificate chain: serve HTTPS")
    ap.add_argument("--key", help="PEM private key of --cert")
    ap.add_argument("--idle-timeout", type=float, default=60, help="seconds without a request before stopping")
    ap.add_argument("--port", type=int, default=0, help="0 picks a free port")
    args = ap.parse_args()

    state = State(args.root)
    Handler.state = state
    server = Server(("127.0.0.1", args.port), Handler)
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.ssl_context = ctx
    print(server.server_address[1], flush=True)

    def watch_idle():
        while True:
            time.sleep(0.2)
            with state.lock:
                idle = time.monotonic() - state.last_activity
            if idle > args.idle_timeout:
                server.shutdown()
                return

    threading.Thread(target=watch_idle, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
