"""The command line's two modes against the tools people use instead, in one
run with the tools taking turns: per-statement seconds and ratios.

Called by bench/run.sh (which builds the program, writes a private ODBC
configuration and starts PostgreSQL); not meant to be run by hand.

    modes.py WORKDIR CLI SQLITE_FILE PGPORT SCRAM_PASSWORD

Sizes (environment): BENCH_INSERTS (10000), BENCH_SELECTS (1000),
BENCH_ROWS (1000000), BENCH_MIXED_MB (4), BENCH_DEFAULT_STATEMENTS (500:
the default mode runs the first this many statements of a small-statement
workload, since it pays a connection per statement; its figure is per
statement like every other), BENCH_REPEAT (2 rounds, best kept),
BENCH_DATABASES ("sqlite pg pgscram").
"""
import os
import subprocess
import sys
import time

work, cli, sqlite_file, pgport, scram_password = sys.argv[1:6]
N_INSERTS = int(os.environ.get("BENCH_INSERTS", "10000"))
N_SELECTS = int(os.environ.get("BENCH_SELECTS", "1000"))
N_ROWS = int(os.environ.get("BENCH_ROWS", "1000000"))
MIXED_MB = float(os.environ.get("BENCH_MIXED_MB", "4"))
N_DEFAULT = int(os.environ.get("BENCH_DEFAULT_STATEMENTS", "500"))
REPEAT = int(os.environ.get("BENCH_REPEAT", "2"))
DATABASES = os.environ.get("BENCH_DATABASES", "sqlite pg pgscram").split()
DEVNULL = subprocess.DEVNULL


def write(name, lines):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        for line in lines:
            f.write(line)
    return path


def make_scripts():
    s = {}
    s["inserts"] = write("m_inserts.sql", (f"INSERT INTO bench VALUES ({i}, 'name {i}', {i}.5);\n"
                                           for i in range(N_INSERTS)))
    s["selects"] = write("m_selects.sql", (f"SELECT id, name, amount FROM bench WHERE id = {i % 1000};\n"
                                           for i in range(N_SELECTS)))
    s["listing"] = write("m_listing.sql", ["SELECT id, name, amount FROM big;\n"])
    # A mixed script: multi-row INSERTs, UPDATEs, small listings and DELETEs,
    # about a kilobyte a statement.
    mixed = []
    size, i = 0, 0
    while size < MIXED_MB * 1048576:
        k = i % 10
        if k < 6:
            rows = ", ".join(f"({i * 10 + j}, 'mixed row {i} {j} {'x' * 60}', {j}.25)" for j in range(10))
            text = f"INSERT INTO bench VALUES {rows};\n"
        elif k < 8:
            text = f"UPDATE bench SET amount = amount + 1 WHERE id BETWEEN {i * 5} AND {i * 5 + 20};\n"
        elif k == 8:
            text = f"SELECT id, name, amount FROM bench WHERE id BETWEEN {i} AND {i + 4};\n"
        else:
            text = f"DELETE FROM bench WHERE id = {i * 3};\n"
        mixed.append(text)
        size += len(text)
        i += 1
    s["mixed"] = write("m_mixed.sql", mixed)
    s["mixed_count"] = len(mixed)
    # The default mode's shorter scripts: the first statements of each.
    for load in ("inserts", "selects", "mixed"):
        with open(s[load]) as f:
            head = [line for _, line in zip(range(N_DEFAULT), f)]
        s[load + "_head"] = write(f"m_{load}_head.sql", head)
    return s


def reset_scripts():
    seed = "".join(f"INSERT INTO bench VALUES ({i}, 'seed {i}', {i}.0);\n" for i in range(1000))
    common = "DROP TABLE IF EXISTS bench;\nCREATE TABLE bench (id INT, name VARCHAR(100), amount NUMERIC(12,2));\n"
    return {
        "sqlite": write("m_reset_sqlite.sql", [common, seed]),
        "pg": write("m_reset_pg.sql", [common, seed]),
    }


def make_big(db):
    """The table of the 1,000,000-row listing, made once per database."""
    if db == "sqlite":
        sql = ("DROP TABLE IF EXISTS big;\n"
               "CREATE TABLE big (id INT, name VARCHAR(40), amount NUMERIC(12,2));\n"
               f"INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {N_ROWS}) "
               "SELECT i, 'customer ' || i, i * 1.25 FROM n;\n")
        subprocess.run(["sqlite3", sqlite_file], input=sql, text=True, check=True)
    else:
        sql = ("DROP TABLE IF EXISTS big; CREATE TABLE big (id INT, name VARCHAR(40), amount NUMERIC(12,2)); "
               f"INSERT INTO big SELECT i, 'customer ' || i, i * 1.25 FROM generate_series(1, {N_ROWS}) i;")
        subprocess.run(psql_base("pg") + ["-c", sql, "-c", "VACUUM ANALYZE big"], stdout=DEVNULL, check=True)


def psql_base(db):
    user = "scram" if db == "pgscram" else "postgres"
    return ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", pgport, "-U", user, "-d", "postgres"]


def command(tool, db, script):
    dsn = "bench_" + db
    if tool == "default":
        return [cli, "--dsn", dsn, script]
    if tool == "session":
        return [cli, "--session", "--dsn", dsn, script]
    if tool == "isql":
        return ["isql", "-b", dsn]  # script on standard input
    if tool == "psql -f":
        return psql_base(db) + ["-f", script]
    if tool == "psql -A":
        return psql_base(db) + ["-A", "-f", script]
    if tool == "sqlite3":
        return ["sqlite3", sqlite_file]  # script on standard input
    raise ValueError(tool)


def timed(tool, db, script):
    env = dict(os.environ)
    if db == "pgscram":
        env["PGPASSWORD"] = scram_password
    stdin = open(script) if tool in ("isql", "sqlite3") else DEVNULL
    t0 = time.perf_counter()
    rc = subprocess.run(command(tool, db, script), stdin=stdin, stdout=DEVNULL, stderr=DEVNULL, env=env).returncode
    t1 = time.perf_counter()
    if stdin is not DEVNULL:
        stdin.close()
    # The program's 1 means statements failed; none should here.
    if rc != 0:
        print(f"  ({tool} on {db} ended with status {rc})", file=sys.stderr)
    return t1 - t0


def main():
    scripts = make_scripts()
    resets = reset_scripts()
    print(f"workloads: {N_INSERTS} single-row INSERTs, {N_SELECTS} one-row SELECTs, one SELECT of "
          f"{N_ROWS} rows x 3 columns to /dev/null, a {MIXED_MB:g} MB mixed script "
          f"({scripts['mixed_count']} statements); default mode on the first {N_DEFAULT} statements; "
          f"best of {REPEAT}")
    print()
    print("| database | workload | tool | seconds | statements | ms/statement | vs isql -b | vs best other |")
    print("|---|---|---|---|---|---|---|---|")
    made = set()
    for db in DATABASES:
        kind = "sqlite" if db == "sqlite" else "pg"
        if kind not in made:
            make_big(kind)
            made.add(kind)
        for load in ("inserts", "selects", "listing", "mixed"):
            tools = ["default", "session", "isql"]
            tools += ["sqlite3"] if kind == "sqlite" else ["psql -f"]
            if load == "listing" and kind == "pg":
                tools.append("psql -A")
            best = {}
            for _ in range(REPEAT):
                for tool in tools:
                    script = scripts[load]
                    count = {"inserts": N_INSERTS, "selects": N_SELECTS, "listing": 1,
                             "mixed": scripts["mixed_count"]}[load]
                    if tool == "default" and load != "listing":
                        script = scripts[load + "_head"]
                        count = min(count, N_DEFAULT)
                    if load in ("inserts", "selects", "mixed"):
                        subprocess.run([cli, "--session", "--dsn", "bench_" + db, resets[kind]],
                                       stdout=DEVNULL, stderr=DEVNULL)
                    seconds = timed(tool, db, script)
                    per = seconds / count
                    if tool not in best or per < best[tool][0]:
                        best[tool] = (per, seconds, count)
            isql = best["isql"][0]
            others = [best[t][0] for t in tools if t not in ("default", "session")]
            for tool in tools:
                per, seconds, count = best[tool]
                label = {"default": "nrvsqldivevi-cli", "session": "nrvsqldivevi-cli --session",
                         "isql": "isql -b"}.get(tool, tool)
                print(f"| {db} | {load} | {label} | {seconds:.2f} | {count} | {per * 1000:.3f} | "
                      f"{per / isql:.2f} | {per / min(others):.2f} |")
            sys.stdout.flush()


main()
