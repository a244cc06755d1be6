#!/usr/bin/env python3
"""Loads an HTML report in headless chromium and drives it over the DevTools protocol on
loopback: counts console errors, exceptions and policy violations, sorts by the Code column,
filters by class and by text, looks for injected markup, and saves a screenshot.

usage: html_report_in_browser.py CHROMIUM REPORT.html PROFILE-FOLDER SCREENSHOT.png

Prints one finding per line; exits 1 when the browser cannot be driven. Every wait is bounded.
"""

import base64
import json
import os
import pathlib
import socket
import struct
import subprocess
import sys
import time
import urllib.request

WAIT_SECONDS = 60


class DevTools:
    """A minimal WebSocket client (RFC 6455, text frames, client masking) for one target."""

    def __init__(self, url):
        rest = url[len("ws://"):]
        address, path = rest.split("/", 1)
        host, port = address.rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)), timeout=WAIT_SECONDS)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {address}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("the browser closed the DevTools connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError("no WebSocket upgrade: " + head.decode(errors="replace"))
        self.buffer = head.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0
        self.events = []

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the browser went away")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            opcode = first & 0x0F
            if opcode == 8:
                raise RuntimeError("the browser closed the connection")
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        data = json.dumps({"id": ident, "method": method, "params": params}).encode()
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            message = self._receive()
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)
        raise RuntimeError(f"no answer to {method}")

    def wait_for_event(self, method):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if any(event.get("method") == method for event in self.events):
                return
            self.events.append(self._receive())
        raise RuntimeError(f"no {method}")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")


def console_errors(events):
    errors = []
    for event in events:
        method = event.get("method")
        params = event.get("params", {})
        if method == "Runtime.exceptionThrown":
            errors.append(params.get("exceptionDetails", {}).get("text", "exception"))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert", "warning"):
            errors.append(json.dumps(params.get("args")))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in ("error", "warning"):
            errors.append(params["entry"].get("text", ""))
    return errors


def main():
    chromium, report, profile, screenshot = sys.argv[1:5]
    pathlib.Path(profile).mkdir(parents=True, exist_ok=True)
    arguments = [chromium, "--headless", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--no-default-browser-check", "--user-data-dir=" + profile,
                 "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                 "--window-size=1280,860", "about:blank"]
    if os.geteuid() == 0:
        arguments.insert(1, "--no-sandbox")
    browser = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        port_file = pathlib.Path(profile) / "DevToolsActivePort"
        deadline = time.monotonic() + WAIT_SECONDS
        while not (port_file.exists() and port_file.read_text().count("\n") >= 1):
            if time.monotonic() > deadline or browser.poll() is not None:
                print("chromium did not open its DevTools port")
                return 1
            time.sleep(0.05)
        port = int(port_file.read_text().split("\n")[0])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=WAIT_SECONDS) as answer:
            targets = json.load(answer)
        page = next(target for target in targets if target.get("type") == "page")
        tools = DevTools(page["webSocketDebuggerUrl"])
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            tools.call(domain)
        tools.events.clear()
        tools.call("Page.navigate", url=pathlib.Path(report).resolve().as_uri())
        tools.wait_for_event("Page.loadEventFired")

        shown = "document.getElementById('shown').textContent"
        codes = ("Array.from(document.getElementById('links').tBodies[0].rows)"
                 ".filter(r => !r.hidden).map(r => r.cells[2].textContent).join(',')")
        click_code = "document.getElementById('links').tHead.rows[0].cells[2].click()"
        print("rows:", tools.evaluate(shown))
        tools.evaluate(click_code)
        print("code ascending:", tools.evaluate(codes))
        tools.evaluate(click_code)
        print("code descending:", tools.evaluate(codes))
        tools.evaluate("(s => { s.value = 'broken'; s.dispatchEvent(new Event('change')); })"
                       "(document.getElementById('class-filter'))")
        print("class broken:", tools.evaluate(shown))
        tools.evaluate("(s => { s.value = ''; s.dispatchEvent(new Event('change')); })"
                       "(document.getElementById('class-filter'))")
        tools.evaluate("(f => { f.value = 'WALL'; f.dispatchEvent(new Event('input')); })"
                       "(document.getElementById('filter'))")
        print("text wall:", tools.evaluate(shown))
        tools.evaluate("(f => { f.value = ''; f.dispatchEvent(new Event('input')); })"
                       "(document.getElementById('filter'))")
        injected = tools.evaluate("document.querySelectorAll('b, i, img, iframe, object, embed').length + "
                                  "document.scripts.length - 1")
        print("injected:", "none" if injected == 0 else injected)
        shot = tools.call("Page.captureScreenshot", format="png")
        pathlib.Path(screenshot).write_bytes(base64.b64decode(shot["data"]))
        # Give late messages (a policy violation is reported after the fact) a moment to arrive.
        tools.evaluate("new Promise(done => setTimeout(done, 200))")
        errors = console_errors(tools.events)
        print("console errors:", len(errors))
        for error in errors:
            print("  ", error)
        try:
            tools.call("Browser.close")
        except RuntimeError:
            pass
        return 0
    except (OSError, RuntimeError, StopIteration, ValueError) as error:
        print("cannot drive chromium:", error)
        return 1
    finally:
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()


if __name__ == "__main__":
    sys.exit(main())
