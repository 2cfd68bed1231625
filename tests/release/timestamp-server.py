#!/usr/bin/env python3
"""An RFC 3161 timestamp server on 127.0.0.1 for the signing tests: each POSTed query is answered by
`openssl ts -reply` with the given configuration.

    timestamp-server.py <openssl ts config> <port file>

Listens on a free port, which it writes into <port file> once it accepts connections, and serves until
it is ended. Queries it answered are counted in <port file>.count.
"""
import http.server
import os
import subprocess
import sys
import tempfile

config, portFile = sys.argv[1], sys.argv[2]


class TimestampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as folder:
            queryFile = os.path.join(folder, "query.tsq")
            replyFile = os.path.join(folder, "reply.tsr")
            with open(queryFile, "wb") as f:
                f.write(query)
            result = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", queryFile,
                                     "-out", replyFile], capture_output=True)
            if result.returncode != 0 or not os.path.exists(replyFile):
                self.send_error(500, "openssl ts failed")
                return
            with open(replyFile, "rb") as f:
                reply = f.read()
        with open(portFile + ".count", "a") as f:
            f.write("1\n")
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimestampHandler)
with open(portFile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portFile + ".tmp", portFile)
server.serve_forever()
