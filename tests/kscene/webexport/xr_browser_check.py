#!/usr/bin/env python3
"""Opens an exported web export page in headless Chromium and checks it as a
person would: every frame loads, nothing is reported on the console, and a
pointer drag across the viewer turns the product to another frame.

Talks to the browser over the DevTools protocol on a loopback port with a
small WebSocket client of its own (standard library only).

Usage: xr_browser_check.py CHROMIUM PAGE DIV_NAME FRAME_COUNT
Exit 0 when the page passes; the findings are printed either way."""
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

DEADLINE = time.monotonic() + 90


def remaining():
    return max(0.1, DEADLINE - time.monotonic())


class WebSocket:
    def __init__(self, url):
        m = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        host, port, path = m.group(1), int(m.group(2)), m.group(3)
        if host not in ("127.0.0.1", "localhost"):
            raise RuntimeError("only loopback: " + host)
        self.sock = socket.create_connection((host, port), timeout=remaining())
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("handshake closed")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("handshake refused: " + head.decode(errors="replace"))
        self.buffer = b""

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        n = len(data)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self.buffer) < n:
            self.sock.settimeout(remaining())
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("connection closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            if b1 & 0x80:
                self._read(4)
            payload = self._read(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise RuntimeError("closed by the browser")
            if opcode in (9, 10):
                continue
            message += payload
            if b0 & 0x80:
                return message.decode()


class Page:
    def __init__(self, ws):
        self.ws = ws
        self.next_id = 0
        self.errors = []
        self.events = []

    def _note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            self.errors.append("console: " + " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
        elif method == "Runtime.exceptionThrown":
            self.errors.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:400])
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            self.errors.append("log: " + params["entry"].get("text", ""))
        elif method:
            self.events.append(method)

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self._note(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("evaluate %s: %s" % (expression, result["exceptionDetails"]))
        return result.get("result", {}).get("value")

    def wait_for(self, expression, seconds):
        limit = time.monotonic() + seconds
        while time.monotonic() < limit:
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False


def main():
    chromium, page_path, div, count = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    profile = tempfile.mkdtemp(prefix="xr-chromium-")
    browser = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
         "--disable-extensions", "--disable-background-networking", "--disable-sync", "--mute-audio",
         "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", "--user-data-dir=" + profile,
         "--window-size=1000,700", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    findings = {"errors": []}
    ok = False
    try:
        port = None
        while time.monotonic() < DEADLINE and port is None:
            line = browser.stderr.readline()
            if not line:
                if browser.poll() is not None:
                    raise RuntimeError("chromium ended: %s" % browser.returncode)
                continue
            m = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
            if m:
                port = int(m.group(1))
        if port is None:
            raise RuntimeError("no DevTools port")
        targets = []
        while not any(t.get("type") == "page" for t in targets) and time.monotonic() < DEADLINE:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=remaining()) as r:
                targets = json.load(r)
        target = next(t for t in targets if t.get("type") == "page")
        page = Page(WebSocket(target["webSocketDebuggerUrl"]))
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            page.call(domain)
        page.call("Page.navigate", url="file://" + page_path)
        player = "(window.SolvaneXR && window.SolvaneXR.instances && window.SolvaneXR.instances[%s])" % json.dumps(div)
        findings["player"] = page.wait_for("!!(%s)" % player, 20)
        findings["loaded"] = page.wait_for("(%s).loadedFrames() + (%s).failedFrames() >= %d" % (player, player, count), 30)
        findings["loadedFrames"] = page.evaluate("(%s).loadedFrames()" % player)
        findings["failedFrames"] = page.evaluate("(%s).failedFrames()" % player)
        findings["allComplete"] = page.evaluate(
            "(%s).frames.length === %d && (%s).frames.every(function (f) { return f.complete && f.naturalWidth > 0; })"
            % (player, count, player))
        before = page.evaluate("(%s).currentFrame()" % player)
        box = page.evaluate("(function () { var r = document.getElementById(%s).getBoundingClientRect();"
                            " return [r.left + r.width / 2, r.top + r.height / 2, r.width]; })()" % json.dumps(div))
        x, y, width = box
        page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        page.call("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left", buttons=1, clickCount=1)
        for step in range(1, 21):
            page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x + step * width / 60.0, y=y, button="left", buttons=1)
            time.sleep(0.01)
        page.call("Input.dispatchMouseEvent", type="mouseReleased", x=x + width / 3.0, y=y, button="left", buttons=0, clickCount=1)
        time.sleep(0.2)
        # Read together: after the release the product still coasts on.
        after, shown = page.evaluate("[(%s).currentFrame(), document.getElementById(%s).querySelector('img').src]"
                                     % (player, json.dumps(div)))
        findings.update(before=before, after=after, shown=shown)
        # Drain what the browser still had to say.
        page.evaluate("1")
        findings["errors"] = page.errors
        ok = (findings["player"] and findings["loaded"] and findings["loadedFrames"] == count and
              findings["failedFrames"] == 0 and findings["allComplete"] and before != after and
              shown.endswith("/" + after + "." + shown.rsplit(".", 1)[-1]) and not page.errors)
    except Exception as e:  # reported, the check fails
        findings["failure"] = str(e)
    finally:
        browser.terminate()
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait(timeout=10)
        shutil.rmtree(profile, ignore_errors=True)
    print(json.dumps(findings, indent=1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
