#!/usr/bin/env python3
"""HTTPS server for the update-check tests, on 127.0.0.1 at a free port.

usage: updateserver.py CERT KEY ROOT
Prints the port on its first line, then serves GET /NAME from the file ROOT/NAME
as application/json. A few names behave specially:
  /redirect-to-http  302 to the same server's /same.json over plain http
  /stall             accepts and never answers
  /huge-unannounced  2 MiB without a Content-Length (ends with the connection)
  /drip              a 200-byte body, one byte a second
  /server-error      500 Internal Server Error
"""
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        sys.stderr.write("updateserver: " + (fmt % args) + "\n")

    def do_GET(self):
        name = self.path.lstrip("/")
        if name == "redirect-to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/same.json" % self.server.server_port)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if name == "server-error":
            self.send_error(500, "Internal Server Error")
            return
        if name == "stall":
            time.sleep(60)
            return
        if name == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "200")
            self.end_headers()
            try:
                for _ in range(200):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(1)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
            return
        if name == "huge-unannounced":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            chunk = b" " * 65536
            try:
                for _ in range(32):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        path = os.path.join(self.server.root, os.path.basename(name))
        if not os.path.isfile(path):
            self.send_error(404, "Not Found")
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def exit_with_parent():
    # The test holds our stdin open; when it ends (even killed) stdin closes.
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    cert, key, root = sys.argv[1:4]
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
