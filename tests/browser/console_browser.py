#!/usr/bin/python3
"""The operators' console in a real browser, against a real dumpling-server on loopback whose data
the real game made: the headless player plays a new game to its first withdrawal. Then, in headless
Chromium: sign in, find the payout on the overview's chart and in the player's ledger and the
payouts page, turn audit mode on and see the game's next start go into audit mode, publish a
bundle in which the first dish pays 3000 coins and see the game's next start pay that. Every page
is photographed at 1280x800 and at a phone's 390x844 into the folder given.

    console_browser.py --server BIN --game BIN --assets DIR --out DIR

Exits 77 (skipped) when Chromium, its driver or Selenium is not installed."""
import argparse
import json
import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import threading
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as ec
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("console_browser: python3-selenium is not installed (scripts/install-deps installs it)")
    sys.exit(77)

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
SIZES = {"desktop": (1280, 800, False), "phone": (390, 844, True)}
HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = 10  # seconds for any one thing the page does


class Server:
    """dumpling-server on free loopback ports, with the console; its log read as it comes."""

    def __init__(self, binary, data_dir, token):
        with open(os.path.join(data_dir, "settings.json"), "w") as f:
            json.dump({"server.admin_listen": "127.0.0.1:0", "server.admin_token": token}, f)
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--data-dir", data_dir],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.port = self._wait_for("listening")
        self.console_port = self._wait_for("console_listening")

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def _wait_for(self, event):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            with self._lock:
                for line in self.lines:
                    if f'"event":"{event}"' in line:
                        return json.loads(line)["port"]
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        raise AssertionError(f"the server did not say {event}: " + "\n".join(self.lines))

    def count(self, endpoint):
        with self._lock:
            return sum(1 for line in self.lines if f'"endpoint":"{endpoint}"' in line)

    def log(self):
        with self._lock:
            return "\n".join(self.lines)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def play(game, server, data_dir, clock, script=None, extra=()):
    """One start of the game, headless, against the server; its standard output."""
    args = [game, "--headless", "--seed", "7", "--clock", clock, "--data-dir", data_dir,
            "--bot", "collect,clean", "--set", "host.wechat=op-open:op-user",
            "--set", f"server.url=http://127.0.0.1:{server.port}/", *extra]
    if script:
        args += ["--script", script]
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30)
    assert run.returncode == 0, run.stdout[-3000:]
    return run.stdout


def summary_coins(out):
    m = re.search(r"^summary: .* coins \+([0-9]+),", out, re.M)
    assert m, out[-2000:]
    return int(m.group(1))


class Browser:
    def __init__(self, base, out_dir):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ("--headless=new", "--disable-gpu", "--no-sandbox", "--disable-dev-shm-usage",
                    "--window-size=1280,800", "--hide-scrollbars", "--force-device-scale-factor=1"):
            options.add_argument(arg)
        self.driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        self.driver.set_page_load_timeout(WAIT)
        self.base = base
        self.out_dir = out_dir
        self.shots = []

    def quit(self):
        self.driver.quit()

    def size(self, name):
        width, height, mobile = SIZES[name]
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})

    def find(self, css):
        return WebDriverWait(self.driver, WAIT).until(ec.visibility_of_element_located((By.CSS_SELECTOR, css)))

    def text(self, css):
        return self.find(css).text

    def ready(self, page):
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == page,
            f"the {page} page did not load")

    def go(self, hash_path, page):
        self.driver.get(self.base + "/#/" + hash_path)
        self.ready(page)

    def shoot(self, name):
        """The page as it is now at both sizes; it is laid out again (and its charts drawn again) at each."""
        for size in SIZES:
            self.size(size)
            time.sleep(0.4)  # the page redraws its charts a moment after a resize
            path = os.path.join(self.out_dir, f"{name}-{size}.png")
            self.driver.save_screenshot(path)
            self.shots.append(path)
        self.size("desktop")
        time.sleep(0.4)

    def confirm(self, shot=None):
        self.find("#confirm[open] #confirm-yes")
        if shot:
            self.shoot(shot)
        self.driver.find_element(By.ID, "confirm-yes").click()
        WebDriverWait(self.driver, WAIT).until(
            lambda d: d.find_element(By.ID, "confirm").get_attribute("open") is None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--game", required=True)
    ap.add_argument("--assets", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    for path in (CHROMIUM, DRIVER):
        if not os.access(path, os.X_OK):
            print(f"console_browser: {path} is not installed (scripts/install-deps installs chromium and chromium-driver)")
            return 77
    os.makedirs(a.out, exist_ok=True)
    for old in os.listdir(a.out):
        if old.endswith(".png"):
            os.remove(os.path.join(a.out, old))

    work = tempfile.mkdtemp(prefix="dumpling-console-browser-")
    token = secrets.token_hex(32)
    server = browser = None
    started = time.monotonic()
    try:
        os.makedirs(os.path.join(work, "server"))
        server = Server(a.server, os.path.join(work, "server"), token)
        game_dir = os.path.join(work, "game")

        # The real game plays a new player to the first withdrawal.
        out = play(a.game, server, game_dir, "2026-05-04 10:00:00", os.path.join(HERE, "first_withdrawal.txt"))
        assert "toast: 提现成功，请到微信查收" in out, out[-3000:]
        guid = re.findall(r'^  "GUID": "([0-9a-f]{32})"', out, re.M)[-1]

        browser = Browser(f"http://127.0.0.1:{server.console_port}", a.out)
        d = browser.driver

        # Signed out, every page is the sign-in form; a wrong token is refused there.
        d.get(browser.base + "/#/payouts")
        browser.find("#token").send_keys("not-the-token-" + "0" * 32)
        d.find_element(By.ID, "signin").click()
        WebDriverWait(d, WAIT).until(lambda d: d.find_element(By.ID, "signin-error").is_displayed())
        assert "not the operator token" in browser.text("#signin-error")
        browser.shoot("signin")
        browser.find("#token").send_keys(token)
        d.find_element(By.ID, "signin").click()
        browser.ready("payouts")
        assert d.execute_script("return sessionStorage.getItem('dumpling-console-token')") == token
        assert d.execute_script("return localStorage.length") == 0, "nothing kept beyond the tab"
        assert token not in d.execute_script("return document.cookie")

        # The overview: today's payout on the chart, in the card and in the days' table.
        browser.go("overview", "overview")
        assert "0.30" in browser.text("#ov-today"), browser.text("#ov-today")
        assert "1 payout ·" in browser.text("#ov-today")
        day = d.execute_script("return charts[0].data")
        assert day[1][-1] == 3000 and day[2][-1] == 1, day
        videos = d.execute_script("return charts[1].data[1][charts[1].data[1].length - 1]")
        assert videos >= 3, videos
        assert browser.find("#chart-payouts canvas").size["width"] > 300
        first_row = browser.find("#ov-days tbody tr").text
        assert "0.30" in first_row, first_row
        assert browser.text("#ov-audit") == "off"
        assert "UTC" in browser.text("#zone"), "the times' zone is stated"
        browser.shoot("overview")

        # The player, found by the GUID written the way support may be told it.
        browser.go("players", "players")
        spaced = "-".join([guid[:8], guid[8:12], guid[12:16], guid[16:20], guid[20:]]).upper()
        browser.find("#player-q").send_keys(spaced)
        d.find_element(By.ID, "player-find").click()
        browser.ready("players")
        link = browser.find("#player-results tbody a")
        assert link.text == guid, link.text
        browser.shoot("players")
        link.click()
        browser.ready("player")
        ledger = browser.text("#pl-ledger tbody")
        assert "101" in ledger and "0.30" in ledger and "paid" in ledger, ledger
        assert "op-open" in browser.text("#pl-facts")
        assert "0.30" in browser.text("#pl-paid")
        browser.shoot("player")

        # Payouts: today's, to whom, against how many videos.
        browser.go("payouts", "payouts")
        d.find_element(By.CSS_SELECTOR, '.quick button[data-range="0"]').click()
        browser.ready("payouts")
        assert "0.30" in browser.text("#po-paid")
        assert browser.text("#po-players .value") == "1"
        assert int(browser.text("#po-adverts .value")) >= 3, "against the videos counted today"
        rows = browser.text("#po-rows tbody")
        assert "101" in rows and "0.30" in rows, rows
        browser.shoot("payouts")
        # The CSV the page downloads with the token: the same row.
        downloads_dir = os.path.join(work, "downloads")
        os.makedirs(downloads_dir)
        d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads_dir})
        d.find_element(By.ID, "pf-csv").click()
        WebDriverWait(d, WAIT).until(lambda d: [f for f in os.listdir(downloads_dir) if f.endswith(".csv")])
        csv_file = [f for f in os.listdir(downloads_dir) if f.endswith(".csv")][0]
        with open(os.path.join(downloads_dir, csv_file), encoding="utf-8") as f:
            csv_rows = f.read().splitlines()
        assert csv_rows[0].startswith("time,player_id,") and len(csv_rows) == 2, csv_rows
        assert f",{guid}," in csv_rows[1] and ",101,withdraw_screen,0.30," in csv_rows[1], csv_rows
        d.find_element(By.ID, "pf-yesterday").click()
        browser.ready("payouts")
        assert "No payout in these days." in browser.text("#po-rows tbody")

        # Audit mode on, confirmed; the game's next start goes into audit mode (it sends the audit
        # report, which only a game in audit mode does).
        browser.go("switches", "switches")
        assert browser.text("#sw-audit-state") == "off"
        d.find_element(By.ID, "sw-audit").click()
        browser.confirm("switches-confirm-audit")
        WebDriverWait(d, WAIT).until(lambda d: d.find_element(By.ID, "sw-audit-state").text == "on")
        before = server.count("checkaudit")
        play(a.game, server, game_dir, "2026-05-04 11:00:00", extra=("--for", "30s"))
        assert server.count("checkaudit") == before + 1, server.log()[-3000:]
        d.find_element(By.ID, "sw-audit").click()
        browser.confirm()
        WebDriverWait(d, WAIT).until(lambda d: d.find_element(By.ID, "sw-audit-state").text == "off")
        before = server.count("checkaudit")
        plain_coins = summary_coins(play(a.game, server, game_dir, "2026-05-04 11:30:00", extra=("--for", "2m")))
        assert server.count("checkaudit") == before, "audit mode is off again"

        # A bundle in which the first dish pays 3000 coins: checked, confirmed, published; the
        # game's next start downloads it and is paid by it.
        tables = os.path.join(work, "tables")
        shutil.copytree(os.path.join(a.assets, "Config"), tables)
        with open(os.path.join(tables, "Menu.json"), encoding="utf-8") as f:
            menu = json.load(f)
        menu[0]["gold"] = 3000
        with open(os.path.join(tables, "Menu.json"), "w", encoding="utf-8") as f:
            json.dump(menu, f, ensure_ascii=False)
        folder = browser.find("#sw-folder")
        folder.clear()
        folder.send_keys(tables)
        d.find_element(By.ID, "sw-check").click()
        assert browser.text("#sw-changed") == "Menu"
        d.find_element(By.ID, "sw-publish").click()
        browser.confirm("switches-confirm-publish")
        WebDriverWait(d, WAIT).until(lambda d: d.find_element(By.ID, "sw-version").text == "2")
        assert "Published as table version 2" in browser.text("#sw-result")
        browser.shoot("switches")
        downloads = server.count("tables")
        paid = play(a.game, server, game_dir, "2026-05-04 12:00:00", extra=("--for", "2m"))
        assert server.count("tables") == downloads + 1, "the next start downloads the bundle"
        coins = summary_coins(paid)
        assert coins >= 3000 and coins > 3 * plain_coins, (plain_coins, paid[-500:])

        # Every change is in the audit log, by the token's id.
        browser.go("audit", "audit")
        log = browser.text("#au-rows tbody")
        assert "published " + tables + " as table version 2 (changed: Menu)" in log, log
        assert log.count("turned audit mode") == 2, log
        token_id = browser.text("#token-id").split()[-1]
        assert log.count(token_id) == 3 and token not in log, log
        browser.shoot("audit")

        # Signing out forgets the token.
        d.find_element(By.ID, "sign-out").click()
        browser.find("#token")
        assert d.execute_script("return sessionStorage.length") == 0
        assert token not in server.log(), "the token is never logged"
        print(f"console_browser: every page seen, {len(browser.shots)} screenshots in {a.out}, "
              f"{time.monotonic() - started:.1f} s")
        return 0
    finally:
        if browser:
            browser.quit()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
