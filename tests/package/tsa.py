"""A time-stamp authority on 127.0.0.1 for the signing test: answers each
RFC 3161 request (HTTP POST, application/timestamp-query) with `openssl ts
-reply` under the given configuration. Prints its port, then serves until
killed. Usage: tsa.py OPENSSL_TS_CONFIG"""
import http.server
import subprocess
import sys
import tempfile


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.NamedTemporaryFile(suffix=".tsq") as request:
            request.write(query)
            request.flush()
            reply = subprocess.run(
                ["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile", request.name,
                 "-out", "/dev/stdout"], capture_output=True)
        if reply.returncode != 0 or not reply.stdout:
            self.send_error(500, reply.stderr.decode(errors="replace")[:200])
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
