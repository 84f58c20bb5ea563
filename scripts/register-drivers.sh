#!/usr/bin/env bash
# Registers the ODBC driver names "Microsoft Access Driver (*.mdb)" (served by
# mdbtools) and "SQL Server" (served by FreeTDS) in the odbcinst.ini that
# unixODBC reads ($ODBCSYSINI/odbcinst.ini, else /etc/odbcinst.ini), with
# Norvane SQL Divevi's driver setup library, which the ODBC installer needs to
# register the temporary data source. An existing registration of either name
# is replaced only when it already uses that setup library, or with --force;
# otherwise it is left alone and the message says what to change. --remove
# takes away the registrations of the two names that use the setup library
# given, and no other.
#
# Exit status: 0 registered (or already so; with --remove: removed, or there
# was nothing of ours), 1 error, 3 a registration of another driver was left
# unchanged, 4 (with --skip-missing) a name was not registered because its
# driver is not installed.
set -euo pipefail

me=register-drivers.sh
usage() {
  cat <<USAGE
usage: $me --setup LIBRARY [--force] [--skip-missing] [--login-timeout SECONDS]
          [--access-driver LIBRARY] [--sql-server-driver LIBRARY]
       $me --remove --setup LIBRARY
  --setup               the setup library (libnrvsqldivevi-setup.so)
  --force               replace registrations of the two names that use another setup
  --skip-missing        register the name whose driver is installed when the other's is not
  --remove              remove the registrations of the two names that use LIBRARY
  --login-timeout       how long a SQL Server login may take, 1 to 30 seconds (default 30)
  --access-driver       the driver for the Access name (default: mdbtools' libmdbodbc.so)
  --sql-server-driver   the driver for the SQL Server name (default: FreeTDS' libtdsodbc.so)
USAGE
}
die() { echo "$me: $*" >&2; exit 1; }

setup="" force=0 skip_missing=0 remove=0 login_timeout=30 access_driver="" sqlserver_driver=""
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup="${2:?--setup needs a library}"; shift 2 ;;
    --force) force=1; shift ;;
    --skip-missing) skip_missing=1; shift ;;
    --remove) remove=1; shift ;;
    --login-timeout) login_timeout="${2:?--login-timeout needs a number}"; shift 2 ;;
    --access-driver) access_driver="${2:?--access-driver needs a library}"; shift 2 ;;
    --sql-server-driver) sqlserver_driver="${2:?--sql-server-driver needs a library}"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
[ -n "$setup" ] || { usage >&2; exit 1; }
command -v odbcinst >/dev/null || die "odbcinst is missing (Debian package odbcinst)"
# The file the driver manager reads; odbcinst -j creates it when it is missing,
# so it is asked only once the arguments are known to be good.
odbcinst_ini() {
  ini="$(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p')"
  [ -n "$ini" ] || die "odbcinst -j names no odbcinst.ini"
}
names=("Microsoft Access Driver (*.mdb)" "SQL Server")

# The value of KEY (any letter case) in odbcinst -q output on stdin.
value_of() { awk -v key="$1" 'index($0, "=") { k = substr($0, 1, index($0, "=") - 1); if (tolower(k) == tolower(key)) { print substr($0, index($0, "=") + 1); exit } }'; }

if [ "$remove" = 1 ]; then
  # The library may be gone already; the registration names it by its path.
  setup="$(realpath -m "$setup")"
  odbcinst_ini
  for name in "${names[@]}"; do
    current="$(odbcinst -q -d -n "$name" 2>/dev/null)" || current=""
    if [ -z "$current" ]; then
      continue
    fi
    if [ "$(value_of Setup <<<"$current")" != "$setup" ] || [ -n "$(value_of Setup64 <<<"$current")" ]; then
      echo "$me: \"$name\" in $ini is registered with another setup library; it was left as it is"
      continue
    fi
    # Each registration raised the usage count; the section goes when it reaches zero.
    for _ in $(seq 100); do
      odbcinst -q -d -n "$name" >/dev/null 2>&1 || break
      odbcinst -u -d -n "$name" >/dev/null || die "odbcinst could not remove \"$name\" from $ini"
    done
    ! odbcinst -q -d -n "$name" >/dev/null 2>&1 || die "\"$name\" is still registered in $ini"
    echo "$me: removed \"$name\" from $ini"
  done
  exit 0
fi

[ -f "$setup" ] || die "the setup library $setup does not exist (build or install the project first)"
setup="$(realpath "$setup")"
[[ "$login_timeout" =~ ^[0-9]+$ ]] && [ "$login_timeout" -ge 1 ] && [ "$login_timeout" -le 30 ] ||
  die "--login-timeout must be a whole number of seconds from 1 to 30"

# Debian puts drivers under /usr/lib/<multiarch>/odbc; NRV_ODBC_DRIVER_DIRS
# (folders separated by blanks) searches elsewhere instead.
find_driver() {
  local dir dirs
  if [ -n "${NRV_ODBC_DRIVER_DIRS:-}" ]; then
    read -r -a dirs <<<"$NRV_ODBC_DRIVER_DIRS"
  else
    dirs=(/usr/lib/*/odbc /usr/lib/odbc /usr/lib64/odbc /usr/local/lib/odbc)
  fi
  for dir in "${dirs[@]}"; do
    if [ -f "$dir/$1" ]; then echo "$dir/$1"; return 0; fi
  done
  return 1
}
status=0
# missing WHAT PACKAGE OPTION: a driver that was not found.
missing() {
  if [ "$skip_missing" = 1 ]; then
    echo "$me: $1 was not found, so its name is not registered; install the Debian package $2 and run $me again" >&2
    status=4
  else
    die "$1 was not found (Debian package $2), or give $3"
  fi
}
if [ -z "$access_driver" ]; then
  access_driver="$(find_driver libmdbodbc.so)" ||
    missing "the mdbtools ODBC driver libmdbodbc.so" odbc-mdbtools --access-driver
fi
if [ -z "$sqlserver_driver" ]; then
  sqlserver_driver="$(find_driver libtdsodbc.so)" ||
    missing "the FreeTDS ODBC driver libtdsodbc.so" tdsodbc --sql-server-driver
fi
for lib in "$access_driver" "$sqlserver_driver"; do
  [ -z "$lib" ] || [ -f "$lib" ] || die "the driver $lib does not exist"
done

odbcinst_ini
template="$(mktemp)"
trap 'rm -f "$template"' EXIT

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
      [ "$status" = 4 ] || status=3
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

[ -z "$access_driver" ] || register "${names[0]}" "$access_driver" \
  "Access database files through mdbtools, for Norvane SQL Divevi" "FileUsage = 1"
[ -z "$sqlserver_driver" ] || register "${names[1]}" "$sqlserver_driver" \
  "SQL Server through FreeTDS, for Norvane SQL Divevi" "LoginTimeout = $login_timeout"
exit "$status"
