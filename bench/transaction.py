"""--single-transaction on many small statements against the tools people
use for the same job: psql -1 -f on PostgreSQL, and the sqlite3 shell with
the script wrapped in BEGIN/COMMIT on SQLite. Best of a few rounds, the
tools taking turns in each round and the table made anew before each tool.

Called by bench/run.sh (which builds the program, writes a private ODBC
configuration with the data sources tx_sqlite and tx_pg, and starts
PostgreSQL); not meant to be run by hand.

    transaction.py WORKDIR CLI SQLITE_FILE PGPORT

Sizes (environment): BENCH_INSERTS (10000), BENCH_REPEAT (3),
BENCH_DATABASES ("sqlite pg").
"""
import os
import subprocess
import sys
import time

work, cli, sqlite_file, pgport = sys.argv[1:5]
N = int(os.environ.get("BENCH_INSERTS", "10000"))
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))
DATABASES = os.environ.get("BENCH_DATABASES", "sqlite pg").split()
DEVNULL = subprocess.DEVNULL


def write(name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return path


inserts_text = "".join(f"INSERT INTO bench VALUES ({i}, 'name {i}', {i}.5);\n" for i in range(N))
inserts = write("tx_inserts.sql", inserts_text)
wrapped = write("tx_wrapped.sql", "BEGIN;\n" + inserts_text + "COMMIT;\n")
reset = write("tx_reset.sql", "DROP TABLE IF EXISTS bench;\n"
                              "CREATE TABLE bench (id INT, name VARCHAR(40), amount NUMERIC(12,2));\n")
count = write("tx_count.sql", "SELECT count(*) AS n FROM bench;\n")
psql = ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", pgport, "-U", "postgres", "-d", "postgres"]


def tools(db):
    dsn = f"tx_{db}"
    own = {
        "nrvsqldivevi-cli --single-transaction": [cli, "--single-transaction", "--dsn", dsn, inserts],
        "nrvsqldivevi-cli --session": [cli, "--session", "--dsn", dsn, inserts],
    }
    if db == "sqlite":
        own["sqlite3 (BEGIN/COMMIT)"] = ["sh", "-c", f"sqlite3 {sqlite_file} < {wrapped}"]
    else:
        own["psql -1 -f"] = psql + ["-1", "-f", inserts]
    return own


def kept(db):
    out = subprocess.run([cli, "--dsn", f"tx_{db}", count], capture_output=True, text=True).stdout
    return f"n\n{N}\n" in out


def main():
    print(f"{'database':<10} {'tool':<40} {'seconds':>8} {'ms/stmt':>8} {'vs reference':>13}")
    for db in DATABASES:
        best = {}
        for _ in range(REPEAT):
            for name, argv in tools(db).items():
                subprocess.run([cli, "--dsn", f"tx_{db}", reset], stdout=DEVNULL, stderr=DEVNULL)
                t0 = time.perf_counter()
                rc = subprocess.run(argv, stdout=DEVNULL, stderr=DEVNULL).returncode
                seconds = time.perf_counter() - t0
                if rc != 0 or not kept(db):
                    print(f"{name} on {db} failed (exit status {rc})", file=sys.stderr)
                best[name] = min(best.get(name, seconds), seconds)
        reference = best.get("psql -1 -f", best.get("sqlite3 (BEGIN/COMMIT)"))
        for name, seconds in best.items():
            print(f"{db:<10} {name:<40} {seconds:8.2f} {seconds * 1000 / N:8.3f} "
                  f"{seconds / reference:13.2f}")


main()
