#!/usr/bin/env python3
"""A time-stamping authority on loopback (RFC 3161 over HTTP), answering with `openssl ts`:
the signing tests' stand-in for a public time-stamping server, which they cannot reach.

    tsa_server.py <tsa.cnf> <port file>

listens on a free loopback port, writes "http://127.0.0.1:<port>/" to the port file and
serves until it is killed. Each request is time-stamped by the authority that tsa.cnf
names; a request that openssl cannot answer gets status 400.
"""

import http.server
import os
import subprocess
import sys
import tempfile


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as work:
            query_file, reply_file = os.path.join(work, "query.tsq"), os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            answered = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile", query_file,
                                       "-out", reply_file], capture_output=True).returncode == 0
            reply = open(reply_file, "rb").read() if answered else b""
        self.send_response(200 if answered else 400)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
with open(sys.argv[2] + ".partial", "w") as f:
    f.write(f"http://127.0.0.1:{server.server_address[1]}/\n")
os.replace(sys.argv[2] + ".partial", sys.argv[2])
server.serve_forever()
