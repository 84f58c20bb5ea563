#!/usr/bin/env bash
# Registers the ODBC driver names "Microsoft Access Driver (*.mdb)" (served by
# mdbtools) and "SQL Server" (served by FreeTDS) in the odbcinst.ini that
# unixODBC reads ($ODBCSYSINI/odbcinst.ini, else /etc/odbcinst.ini), with
# Norvane SQL Divevi's driver setup library, which the ODBC installer needs to
# register the temporary data source. An existing registration of either name
# is replaced only when it already uses that setup library, or with --force;
# otherwise it is left alone and the message says what to change.
#
# Exit status: 0 registered (or already so), 1 error, 3 a registration of
# another driver was left unchanged.
set -euo pipefail

me=register-drivers.sh
usage() {
  cat <<USAGE
usage: $me --setup LIBRARY [--force] [--login-timeout SECONDS]
          [--access-driver LIBRARY] [--sql-server-driver LIBRARY]
  --setup               the setup library (libnrvsqldivevi-setup.so)
  --force               replace registrations of the two names that use another setup
  --login-timeout       how long a SQL Server login may take, 1 to 30 seconds (default 30)
  --access-driver       the driver for the Access name (default: mdbtools' libmdbodbc.so)
  --sql-server-driver   the driver for the SQL Server name (default: FreeTDS' libtdsodbc.so)
USAGE
}
die() { echo "$me: $*" >&2; exit 1; }

setup="" force=0 login_timeout=30 access_driver="" sqlserver_driver=""
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup="${2:?--setup needs a library}"; shift 2 ;;
    --force) force=1; shift ;;
    --login-timeout) login_timeout="${2:?--login-timeout needs a number}"; shift 2 ;;
    --access-driver) access_driver="${2:?--access-driver needs a library}"; shift 2 ;;
    --sql-server-driver) sqlserver_driver="${2:?--sql-server-driver needs a library}"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
[ -n "$setup" ] || { usage >&2; exit 1; }
[ -f "$setup" ] || die "the setup library $setup does not exist (build or install the project first)"
setup="$(realpath "$setup")"
[[ "$login_timeout" =~ ^[0-9]+$ ]] && [ "$login_timeout" -ge 1 ] && [ "$login_timeout" -le 30 ] ||
  die "--login-timeout must be a whole number of seconds from 1 to 30"
command -v odbcinst >/dev/null || die "odbcinst is missing (Debian package odbcinst)"

# Debian puts drivers under /usr/lib/<multiarch>/odbc.
find_driver() {
  local dir
  for dir in /usr/lib/*/odbc /usr/lib/odbc /usr/lib64/odbc /usr/local/lib/odbc; do
    if [ -f "$dir/$1" ]; then echo "$dir/$1"; return 0; fi
  done
  return 1
}
if [ -z "$access_driver" ]; then
  access_driver="$(find_driver libmdbodbc.so)" ||
    die "the mdbtools ODBC driver libmdbodbc.so was not found (Debian package odbc-mdbtools), or give --access-driver"
fi
if [ -z "$sqlserver_driver" ]; then
  sqlserver_driver="$(find_driver libtdsodbc.so)" ||
    die "the FreeTDS ODBC driver libtdsodbc.so was not found (Debian package tdsodbc), or give --sql-server-driver"
fi
for lib in "$access_driver" "$sqlserver_driver"; do
  [ -f "$lib" ] || die "the driver $lib does not exist"
done

ini="$(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p')"
[ -n "$ini" ] || die "odbcinst -j names no odbcinst.ini"
template="$(mktemp)"
trap 'rm -f "$template"' EXIT

# The value of KEY (any letter case) in odbcinst -q output on stdin.
value_of() { awk -v key="$1" 'index($0, "=") { k = substr($0, 1, index($0, "=") - 1); if (tolower(k) == tolower(key)) { print substr($0, index($0, "=") + 1); exit } }'; }

status=0
# register NAME DRIVER DESCRIPTION [EXTRA-LINE...]
register() {
  local name="$1" driver="$2" description="$3"
  shift 3
  local current="" cur_setup="" cur_setup64="" cur_driver="" cur_timeout=""
  current="$(odbcinst -q -d -n "$name" 2>/dev/null)" || current=""
  if [ -n "$current" ]; then
    cur_setup="$(value_of Setup <<<"$current")"
    cur_setup64="$(value_of Setup64 <<<"$current")"
    cur_driver="$(value_of Driver <<<"$current")"
    cur_timeout="$(value_of LoginTimeout <<<"$current")"
    local ours=0
    if [ -z "$cur_setup64" ] && [ "$(basename -- "${cur_setup:-none}")" = "$(basename -- "$setup")" ]; then
      ours=1
    fi
    if [ "$ours" = 1 ] && [ "$cur_setup" = "$setup" ] && [ "$cur_driver" = "$driver" ] &&
       { [ "$name" != "SQL Server" ] || [ "$cur_timeout" = "$login_timeout" ]; }; then
      echo "$me: \"$name\" is already registered in $ini (Driver=$driver, Setup=$setup)"
      return 0
    fi
    if [ "$ours" = 0 ] && [ "$force" = 0 ]; then
      cat >&2 <<MSG
$me: "$name" is already registered in $ini with Driver=${cur_driver:-(none)} and ${cur_setup64:+Setup64=$cur_setup64 }Setup=${cur_setup:-(none)}. It was left unchanged.
  For Norvane SQL Divevi to register its temporary data source, that section needs
      Setup = $setup
  and no Setup64 line; its Driver can stay. Edit the section, or run $me again with --force to replace it.
MSG
      status=3
      return 0
    fi
    local verb=replacing
    [ "$ours" = 1 ] && verb=updating
    echo "$me: $verb the registration of \"$name\" in $ini (it had Driver=${cur_driver:-(none)}, Setup=${cur_setup:-(none)})"
  fi
  {
    echo "[$name]"
    echo "Description = $description"
    echo "Driver = $driver"
    echo "Setup = $setup"
    local line
    for line in "$@"; do echo "$line"; done
  } >"$template"
  odbcinst -i -d -f "$template" >/dev/null || die "odbcinst could not register \"$name\" in $ini"
  echo "$me: registered \"$name\" in $ini (Driver=$driver, Setup=$setup)"
}

register "Microsoft Access Driver (*.mdb)" "$access_driver" \
  "Access database files through mdbtools, for Norvane SQL Divevi" "FileUsage = 1"
register "SQL Server" "$sqlserver_driver" \
  "SQL Server through FreeTDS, for Norvane SQL Divevi" "LoginTimeout = $login_timeout"
exit "$status"
