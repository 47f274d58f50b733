"""Start, memory, download and size figures of Quor against anchors measured in the same run.

Run through bench/run.sh. The page is a generated 460 KB document served from loopback at the
start URL of the bench's own application (build/quor-bench, the shipped settings with that start
URL). The window programs run one at a time on one Xvfb display with one private session bus, in
turn, so the load of a shared machine falls on each alike. Start figures are medians of --runs
runs, memory figures of half as many (at least 3).
"""
import argparse
import http.server
import os
import queue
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
# The application's start URL (bench/documents/quor.json): its origin is the one granted the
# native commands, so the server listens on this port.
PORT = 47680

# The marker of "the first page has loaded", the same for every program: the page's load event
# posts to /loaded and the server notes the time it arrives. Only the one program that has the
# command API is then told to quit through it (the start runs), so its exit also shows that
# quit_app works from the page.
REPORT_SCRIPT = """<script>
addEventListener('load', () => {
  fetch('/loaded', { method: 'POST', body: String(performance.now()) })
    .then((answer) => answer.text())
    .then((what) => { if (what === 'quit' && window.quorShell) window.quorShell.invoke('quit_app', {}); });
});
</script>"""


def make_page():
    words = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"]
    parts = ["<!doctype html><html><head><meta charset=utf-8><title>bench</title>",
             "<style>p{font:14px sans-serif;margin:4px}</style>", REPORT_SCRIPT, "</head><body>"]
    size = sum(len(part) for part in parts)
    index = 0
    while size < PAGE_BYTES:
        text = " ".join(words[(index * 7 + k) % len(words)] for k in range(40))
        paragraph = f"<p id=p{index}>{text} <b>{index}</b></p>\n"
        parts.append(paragraph)
        size += len(paragraph)
        index += 1
    parts.append("</body></html>")
    return "".join(parts).encode()


# The heavy page: a single-page application's weight without its network, generated. Script
# bundles of HEAVY_SCRIPT_BYTES in all, with many small modules of which a tenth run at start (a
# bundle's code is mostly there for later), their results kept, then HEAVY_CARDS cards of
# HEAVY_NODES_PER_CARD elements each built from script, as a notebook or mail client fills its
# view.
HEAVY_BUNDLES = 4
HEAVY_SCRIPT_BYTES = 4 * 1024 * 1024
HEAVY_CARDS = 2500
HEAVY_NODES_PER_CARD = 16


def make_heavy_bundle(bundle):
    lines = [f"(function () {{ var modules = window.benchModules = window.benchModules || [];"]
    size = len(lines[0])
    index = 0
    while size < HEAVY_SCRIPT_BYTES // HEAVY_BUNDLES:
        n = bundle * 1000000 + index
        line = (f"modules.push(function m{n}(x) {{ var a = x * {n % 9973} + {index % 97}; "
                f"var label = 'module {n} of bundle {bundle}: ' + String(a); "
                f"for (var i = 0; i < 3; i++) {{ a = ((a ^ (i * {index % 31 + 1})) + label.length) | 0; }} "
                f"return {{ id: {n}, value: a, label: label, parts: [a & 255, a >> 8, label.length] }}; }});\n")
        lines.append(line)
        size += len(line)
        index += 1
    lines.append("})();\n")
    return "".join(lines).encode()


HEAVY_START = f"""<script>
(function () {{
  var results = [];
  window.benchModules.forEach(function (module, i) {{ if (i % 10 === 0) results.push(module(i)); }});
  window.benchResults = results;
  var root = document.getElementById('app');
  var words = ['notebook', 'cell', 'output', 'kernel', 'markdown', 'figure', 'table', 'import'];
  for (var card = 0; card < {HEAVY_CARDS}; card++) {{
    var section = document.createElement('section');
    section.className = 'card';
    var title = document.createElement('h3');
    title.textContent = 'Cell ' + card + ' ' + words[card % words.length];
    section.appendChild(title);
    var list = document.createElement('ul');
    for (var item = 0; item < {HEAVY_NODES_PER_CARD - 4}; item++) {{
      var li = document.createElement('li');
      li.textContent = words[(card + item) % words.length] + ' ' + results[(card * 7 + item) % results.length].label;
      list.appendChild(li);
    }}
    section.appendChild(list);
    var footer = document.createElement('footer');
    footer.textContent = 'cell ' + card;
    section.appendChild(footer);
    root.appendChild(section);
  }}
}})();
</script>"""


def make_heavy_page():
    bundles = "".join(f'<script src="/bundle-{i}.js"></script>' for i in range(HEAVY_BUNDLES))
    return ("<!doctype html><html><head><meta charset=utf-8><title>heavy</title>"
            "<style>.card{font:13px sans-serif;margin:6px;padding:4px;border:1px solid #ccc}"
            "ul{margin:0}</style>" + REPORT_SCRIPT + "</head><body><main id=app></main>" +
            bundles + HEAVY_START + "</body></html>").encode()


class PageServer:
    """Serves the page on loopback and notes when each load report arrives. `use("heavy")` puts
    the heavy page (and its bundles) in its place at the same address."""

    def __init__(self):
        self.pages = {"normal": {"/index.html": (make_page(), "text/html; charset=utf-8")}}
        heavy = {"/index.html": (make_heavy_page(), "text/html; charset=utf-8")}
        for bundle in range(HEAVY_BUNDLES):
            heavy[f"/bundle-{bundle}.js"] = (make_heavy_bundle(bundle),
                                             "text/javascript; charset=utf-8")
        self.pages["heavy"] = heavy
        self.files = self.pages["normal"]
        self.reports = queue.Queue()
        self.page_requested = None  # when the page was last asked for
        self.answer = "stay"
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def reply(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path not in owner.files:
                    self.send_error(404)
                    return
                if path == "/index.html":
                    owner.page_requested = time.monotonic()
                self.reply(*owner.files[path])

            def do_POST(self):
                arrived = time.monotonic()
                length = int(self.headers.get("Content-Length", "0"))
                self.rfile.read(length)
                if self.path == "/loaded":
                    owner.reports.put(arrived)
                self.reply(owner.answer.encode(), "text/plain")

        socketserver.ThreadingTCPServer.allow_reuse_address = True
        try:
            self.server = socketserver.ThreadingTCPServer(("127.0.0.1", PORT), Handler)
        except OSError as error:
            raise RuntimeError(f"cannot serve the bench page on port {PORT} (the start URL of "
                               f"bench/documents/quor.json): {error}") from error
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{PORT}/index.html"

    def use(self, name):
        self.files = self.pages[name]

    def forget_reports(self):
        self.page_requested = None
        while not self.reports.empty():
            self.reports.get_nowait()

    def wait_for_load(self, process, timeout=60):
        """The time the page reported its load, or an error when the program ended first."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                return self.reports.get(timeout=0.1)
            except queue.Empty:
                if process.poll() is not None:
                    raise RuntimeError(f"{process.args[0]} ended (status {process.returncode}) "
                                       "before the page loaded")
        raise RuntimeError(f"{process.args[0]}: no load within {timeout} s")

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Session:
    """One Xvfb and one private session bus for the whole run, shared by every program."""

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as lines:
            self.display = ":" + lines.readline().strip()
        self.root = tempfile.mkdtemp(prefix="quor-bench-")
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=runtime,
                        NO_AT_BRIDGE="1", GDK_BACKEND="x11", LANG="C.UTF-8")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stderr=subprocess.DEVNULL,
                                    env=self.env, stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.wait_for_display()
        return self

    def wait_for_display(self):
        # Xvfb names its display once it listens, yet a client started at once can be refused.
        end = time.monotonic() + 10
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                             capture_output=True).returncode != 0:
            if time.monotonic() > end:
                raise RuntimeError(f"Xvfb display {self.display} accepts no client")
            time.sleep(0.1)

    def home(self, name):
        """A HOME of its own per program, kept across its runs (a warm start, as a user has)."""
        home = os.path.join(self.root, name)
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        return dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    XDG_CACHE_HOME=os.path.join(home, ".cache"),
                    XDG_DATA_HOME=os.path.join(home, ".local/share"))

    def __exit__(self, *args):
        for process in (self.bus, self.xvfb):
            stop(process)
        shutil.rmtree(self.root, ignore_errors=True)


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


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def stop(process, tree=None):
    """Ends a program and waits until its whole process tree (`tree`, or what it is now) is gone,
    so that the next program does not start beside a dying web process."""
    tree = tree if tree is not None else descendants(process.pid)
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    end = time.monotonic() + 10
    while time.monotonic() < end and not all(gone(pid) for pid in tree):
        time.sleep(0.02)


class Program:
    """A window program under measurement: its command line and its environment."""

    def __init__(self, name, command, env, quits):
        self.name = name
        self.command = command
        self.env = env
        self.quits = quits  # quits through quit_app when the server asks it to

    def spawn(self):
        return subprocess.Popen(self.command, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def start_ms(self, server):
        """Milliseconds from spawn to the page's load report, and from spawn to the page's
        request (what the program does before the web view asks for the page)."""
        server.forget_reports()
        server.answer = "quit" if self.quits else "stay"
        started = time.monotonic()
        process = self.spawn()
        tree = None  # taken before the program quits, while its children are still its own
        try:
            loaded = server.wait_for_load(process)
            requested = server.page_requested
            tree = descendants(process.pid)
            if self.quits:
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    raise RuntimeError(f"{self.name} did not quit through quit_app")
                if process.returncode != 0:
                    raise RuntimeError(f"{self.name} quit with status {process.returncode}")
            return (loaded - started) * 1000, (requested - started) * 1000
        finally:
            stop(process, tree)

    def pss_mib(self, server):
        """The summed PSS of the process tree 3 s after the page reported its load."""
        server.forget_reports()
        server.answer = "stay"
        process = self.spawn()
        try:
            server.wait_for_load(process)
            time.sleep(3)
            if process.poll() is not None:
                raise RuntimeError(f"{self.name} ended while its memory was measured")
            return pss_kib(process.pid) / 1024
        finally:
            stop(process)


def interleaved_runs(programs, measure, runs):
    """`runs` figures per program, measured in rounds after one run each not counted (the first
    start fills the caches). Each round runs every program once, in turns of order, so a busy
    machine weighs on all alike and no program always follows the same one."""
    for program in programs:
        measure(program)
    figures = {program.name: [] for program in programs}
    for round_index in range(runs):
        order = programs if round_index % 2 == 0 else list(reversed(programs))
        for program in order:
            figures[program.name].append(measure(program))
    return figures


def median_of(values, index=None):
    return statistics.median(value if index is None else value[index] for value in values)


def paired_ratio(ours, anchor, index=None):
    """The median of the ratios of the runs of one round: the load of the machine changes more
    between rounds than within one."""
    pick = (lambda value: value) if index is None else (lambda value: value[index])
    return statistics.median(pick(a) / pick(b) for a, b in zip(ours, anchor))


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
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--download-mib", type=int, default=1024)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    minimal = os.path.join(build, "bench", "bench_minimal_webview")
    application = os.path.join(build, "quor")
    bench_application = os.path.join(build, "quor-bench")

    rows = []  # (figure, quor, anchor name, anchor, ratio text, goal)

    def row(figure, ours, anchor_name, anchor, unit, goal, ratio=None):
        ratio = ours / anchor if ratio is None else ratio
        rows.append((figure, f"{ours:.1f} {unit}", anchor_name, f"{anchor:.1f} {unit}",
                     f"{ratio:.3f}x", goal))

    with Session() as session:
        server = PageServer()
        try:
            # The minimal program would quit at its own load-finished signal, racing the page's
            # report; it is told to stay and ended once the report is in.
            anchor = Program("minimal", [minimal, server.url, "60"], session.home("minimal"),
                             quits=False)
            ours = Program("quor", [bench_application], session.home("quor"), quits=True)
            chromium_home = session.home("chromium")
            chromium = Program("chromium", [
                "chromium", f"--app={server.url}",
                f"--user-data-dir={os.path.join(chromium_home['HOME'], 'profile')}",
                "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--no-sandbox",
                "--password-store=basic"], chromium_home, quits=False)

            starts = interleaved_runs([anchor, ours], lambda p: p.start_ms(server), options.runs)
            memory_runs = max(3, options.runs // 2)
            memory = interleaved_runs([anchor, ours, chromium], lambda p: p.pss_mib(server),
                                      memory_runs)
            server.use("heavy")
            heavy = interleaved_runs([anchor, ours, chromium], lambda p: p.pss_mib(server),
                                     memory_runs)
        finally:
            server.close()

    # Start figures: medians, and the ratio as the median of each round's own ratio.
    for index, figure, goal in ((0, f"start to first page (median of {options.runs})", "<= 1.02x"),
                                (1, "  of which: start to the page's request", "")):
        row(figure, median_of(starts["quor"], index), "minimal WebKitGTK",
            median_of(starts["minimal"], index), "ms", goal,
            paired_ratio(starts["quor"], starts["minimal"], index))
    pss = {name: median_of(values) for name, values in memory.items()}
    row(f"PSS of process tree, 3 s after load (median of {memory_runs})", pss["quor"],
        "minimal WebKitGTK", pss["minimal"], "MiB", "<= 1.02x")
    row(f"PSS of process tree, 3 s after load (median of {memory_runs})", pss["quor"],
        "chromium --app", pss["chromium"], "MiB", "<= 0.90x")
    rows.append(("(anchor) minimal / chromium PSS", "", "", "",
                 f"{pss['minimal'] / pss['chromium']:.3f}x", ""))

    heavy_pss = {name: median_of(values) for name, values in heavy.items()}
    heavy_figure = (f"heavy page ({HEAVY_SCRIPT_BYTES >> 20} MiB of script, "
                    f"{HEAVY_CARDS * HEAVY_NODES_PER_CARD} elements): PSS, 3 s after load")
    row(heavy_figure, heavy_pss["quor"], "minimal WebKitGTK", heavy_pss["minimal"], "MiB",
        "<= 1.02x")
    row(heavy_figure, heavy_pss["quor"], "chromium --app", heavy_pss["chromium"], "MiB",
        "<= 1.00x")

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
