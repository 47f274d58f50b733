"""Start, memory, download and size figures of Quor against anchors measured in the same run.

Run through bench/run.sh. The page is a generated 460 KB document served from loopback; every
window program runs on its own Xvfb display. Figures are medians of --runs runs.
"""
import argparse
import http.server
import os
import re
import shutil
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE_BYTES = 460 * 1024


def make_page(folder):
    words = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"]
    parts = ["<!doctype html><html><head><meta charset=utf-8><title>bench</title>",
             "<style>p{font:14px sans-serif;margin:4px}</style></head><body>"]
    size = 0
    index = 0
    while size < PAGE_BYTES:
        text = " ".join(words[(index * 7 + k) % len(words)] for k in range(40))
        paragraph = f"<p id=p{index}>{text} <b>{index}</b></p>\n"
        parts.append(paragraph)
        size += len(paragraph)
        index += 1
    parts.append("</body></html>")
    with open(os.path.join(folder, "index.html"), "w") as page:
        page.write("".join(parts))


def serve(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Quiet)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/index.html"


class Display:
    """One Xvfb for the whole run."""

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as lines:
            self.name = ":" + lines.readline().strip()
        return self

    def __exit__(self, *args):
        self.process.terminate()
        self.process.wait()


def environment(display, home):
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"))
    env.pop("WAYLAND_DISPLAY", None)
    return env


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def pss_kib(pid):
    """The summed PSS of a process and all its descendants."""
    total = 0
    for member in descendants(pid):
        try:
            with open(f"/proc/{member}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            continue
    return total


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def minimal_start(program, url, env):
    """Seconds from spawn to exit of a program that quits when the page has loaded."""
    start = time.monotonic()
    result = subprocess.run([program, url], env=env, capture_output=True, text=True, timeout=60)
    elapsed = time.monotonic() - start
    if result.returncode != 0 or "loaded" not in result.stdout:
        raise RuntimeError(f"{program} failed: {result.stderr[-500:]}")
    return elapsed


def minimal_pss(program, url, env):
    process = subprocess.Popen([program, url, "30"], env=env, stdout=subprocess.PIPE, text=True,
                               stderr=subprocess.DEVNULL)
    try:
        if "loaded" not in process.stdout.readline():
            raise RuntimeError("the minimal program did not load the page")
        time.sleep(3)
        return pss_kib(process.pid)
    finally:
        stop(process)


def chromium_pss(url, env, home):
    profile = tempfile.mkdtemp(dir=home)
    # The page's load cannot be seen from outside chromium: it is given the minimal program's
    # load time with a wide margin, then 3 s as the others.
    process = subprocess.Popen(
        ["chromium", f"--app={url}", f"--user-data-dir={profile}", "--no-first-run",
         "--no-default-browser-check", "--disable-gpu", "--no-sandbox", "--password-store=basic"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(6)
        return pss_kib(process.pid)
    finally:
        stop(process)


def application_status(executable, env):
    """None when the application can open its window; otherwise why it cannot be measured."""
    try:
        result = subprocess.run([executable], env=env, capture_output=True, text=True, timeout=15)
    except subprocess.TimeoutExpired:
        return None
    if "not part of this build yet" in result.stderr or result.returncode != 0:
        last = result.stderr.strip().splitlines()[-1:] or [f"status {result.returncode}"]
        print(f"quor stops at start-up: {last[0]}")
        return "n/a (no window)"
    return None


def download(build, mib):
    result = subprocess.run([os.path.join(build, "bench", "bench_download_throughput"), str(mib)],
                            capture_output=True, text=True, timeout=3600)
    if result.returncode != 0:
        raise RuntimeError(result.stderr)
    text = result.stdout
    ours = float(re.search(r"^download_file\s+[\d.]+ s\s+(\d+) MiB/s", text, re.M).group(1))
    curl = float(re.search(r"^curl -o\s+[\d.]+ s\s+(\d+) MiB/s", text, re.M).group(1))
    small = int(re.search(r"^peak RSS after 16 MiB\s+(\d+)", text, re.M).group(1))
    full = int(re.search(rf"^peak RSS after {mib} MiB\s+(\d+)", text, re.M).group(1))
    return ours, curl, small, full


def stripped_size(executable):
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "stripped")
        shutil.copy(executable, copy)
        subprocess.run(["strip", "--strip-all", copy], check=True)
        return os.path.getsize(copy)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--download-mib", type=int, default=1024)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    minimal = os.path.join(build, "bench", "bench_minimal_webview")
    application = os.path.join(build, "quor")

    rows = []  # (figure, quor, anchor name, anchor, ratio text, goal)

    def row(figure, ours, anchor_name, anchor, unit, goal):
        if isinstance(ours, str):
            rows.append((figure, ours, anchor_name, f"{anchor:.1f} {unit}", "-", goal))
        else:
            rows.append((figure, f"{ours:.1f} {unit}", anchor_name, f"{anchor:.1f} {unit}",
                         f"{ours / anchor:.3f}x", goal))

    with tempfile.TemporaryDirectory() as home, Display() as display:
        make_page(home)
        server, url = serve(home)
        env = environment(display.name, home)

        starts = [minimal_start(minimal, url, env) for _ in range(options.runs)]
        minimal_start_ms = statistics.median(starts) * 1000
        minimal_memory = statistics.median(
            minimal_pss(minimal, url, env) for _ in range(max(1, options.runs // 2))) / 1024
        chromium_memory = statistics.median(
            chromium_pss(url, env, home) for _ in range(max(1, options.runs // 2))) / 1024
        blocked = application_status(application, env)
        server.shutdown()

    # The application's own start and memory need it to open its window and quit from the page;
    # until it can, the anchors are measured and the reason is printed in its column.
    ours = blocked or "n/a"
    row("start to first page (median)", ours, "minimal WebKitGTK", minimal_start_ms, "ms",
        "<= 1.05x")
    row("PSS of process tree, 3 s after load", ours, "minimal WebKitGTK", minimal_memory, "MiB",
        "<= 1.05x")
    row("PSS of process tree, 3 s after load", ours, "chromium --app", chromium_memory, "MiB",
        "<= 0.90x")
    rows.append(("(anchor) minimal / chromium PSS", "", "", "",
                 f"{minimal_memory / chromium_memory:.3f}x", ""))

    ours_speed, curl_speed, small_rss, full_rss = download(build, options.download_mib)
    row(f"download_file {options.download_mib} MiB throughput", ours_speed, "curl -o", curl_speed,
        "MiB/s", ">= 0.95x")
    row(f"peak RSS after {options.download_mib} MiB", full_rss / 1024, "after 16 MiB",
        small_rss / 1024, "MiB", "flat")

    size = stripped_size(application) / (1024 * 1024)
    row("stripped executable", size, "2 MiB goal", 2.0, "MiB", "< 1.00x")

    header = ("figure", "quor", "anchor", "anchor value", "ratio", "goal")
    widths = [max(len(str(line[i])) for line in rows + [header]) for i in range(len(header))]
    for line in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
