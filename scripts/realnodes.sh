#!/usr/bin/env bash
# Real Elasticsearch nodes for the tests: one single-node cluster per major
# version that runs here, on loopback ports, as an unprivileged user.
#
#   scripts/realnodes.sh start [NAME...]  fetch what is missing, start the nodes
#                                         (all, or the ones named) in parallel and
#                                         wait for them; prints each node's
#                                         version.number, or for a node that
#                                         failed its version and its log's end;
#                                         stops first the nodes started before
#   scripts/realnodes.sh stop             stop every node started from this
#                                         working folder, by its process id
#   scripts/realnodes.sh status           print the nodes file
#   scripts/realnodes.sh fetch [NAME...]  fetch and unpack only
#
# The nodes file, <working folder>/nodes.tsv (mode 0600), has one line per
# running node, tab-separated:
#   <major> <version.number> <base URL> <user or -> <password or -> <CA file or ->
# (the CA file is the certificate of the authority that signed an HTTPS node's
# certificate) and a comment "# failed <major> <version> <reason>" for a node
# that did not come up. The tests read it through CORVANTIS_REAL_NODES; start
# prints the export line.
#
# The working folder holds each node's config, data, logs and process ids,
# private to the user that runs it (the files that hold a password or a key
# are 0600; each node's own folder is 0700 and belongs to the node's user).
# It is never a folder someone else made: CORVANTIS_REAL_DIR names it (made
# when missing; refused when it is a symbolic link or belongs to another
# user); without it, start makes a new one with mktemp -d and notes it for
# this clone in .realnodes-dir, which stop and status read. Two clones, or a
# clone and a run with its own CORVANTIS_REAL_DIR, never share nodes.
#
# Environment:
#   CORVANTIS_REAL_DIR            the working folder (see above)
#   CORVANTIS_REAL_CACHE          downloads and unpacked distributions (default
#                                 $HOME/.cache/corvantis-real); a second run
#                                 fetches nothing
#   CORVANTIS_REAL_JAVA_HOME      the JDK that runs every node (default: OpenJDK 17)
#   CORVANTIS_REAL_START_TIMEOUT  seconds a node may take to come up (default 600)
#
# The nodes (name, major version, version, kind):
#   8   8.7.1    integ-test zip; the last 8.x integ-test zip that answers GET /
#                (from 8.9 on that answer lives in a module the zip lacks)
#   7   7.17.29  integ-test zip, with the reindex module (which serves
#                _delete_by_query) put together from Maven Central
#   6   6.8.23   full distribution
#   6s  6.8.23   full distribution with security on: basic authentication, a
#                native-realm superuser made at start (its name and password are
#                in the nodes file)
#   5   5.6.16   full distribution
#   2   2.4.6    full distribution
#   1   1.7.6    the server jar and its dependencies, started by its own
#                bootstrap class; one class (JVM information) is rebuilt from the
#                published sources so that it starts on Java 9 and later
#   8s  8.7.1    the 8 node again in the default shape of an 8.x install:
#                security on and HTTPS with a certificate of its own authority
#                (a CA and a server certificate for 127.0.0.1 and localhost made
#                here with openssl), a file-realm superuser made with the
#                distribution's elasticsearch-users
#   7s  7.17.29  the 7 node again, as 8s
# Every node runs on OpenJDK 17 with -Xms512m -Xmx512m.
set -uo pipefail
# Every file made here is the running user's alone: passwords, keys, the
# nodes file, the nodes' data.
umask 077

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${CORVANTIS_REAL_CACHE:-$HOME/.cache/corvantis-real}
# This clone's note of the working folder start made (no CORVANTIS_REAL_DIR).
dir_note=$here/.realnodes-dir
real_dir="" # set by use_real_dir
nodes_file=""
start_timeout=${CORVANTIS_REAL_START_TIMEOUT:-600}
es_user=corvantis-es

# name major version kind security (none, native: basic authentication over
# HTTP with a native-realm user, tls: HTTPS with a file-realm user). New
# nodes go at the end: the place gives each node its ports.
all_nodes=(
  "8 8 8.7.1 integ none"
  "7 7 7.17.29 integ none"
  "6 6 6.8.23 full none"
  "6s 6 6.8.23 full native"
  "5 5 5.6.16 full none"
  "2 2 2.4.6 full none"
  "1 1 1.7.6 jar none"
  "8s 8 8.7.1 integ tls"
  "7s 7 7.17.29 integ tls"
)
# Each node gets its own block of ports; it binds the first free one of its
# block, so a port in use is never a failure.
http_port_base=39200
transport_port_base=39500
port_block=20

log() { printf '%s\n' "$*" >&2; }

# --- Packages --------------------------------------------------------------

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

ensure_packages() {
  local packages=(openjdk-17-jdk-headless maven unzip curl util-linux openssl) missing=() p
  command -v dpkg-query >/dev/null || return 0 # not Debian: bring them yourself
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q >&2 || return 1
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2 || return 1
  fi
}

java_home() {
  if [ -n "${CORVANTIS_REAL_JAVA_HOME:-}" ]; then echo "$CORVANTIS_REAL_JAVA_HOME"; return; fi
  local d
  for d in /usr/lib/jvm/java-17-openjdk-"$(dpkg --print-architecture 2>/dev/null)" /usr/lib/jvm/java-17-openjdk*; do
    if [ -x "$d/bin/javac" ]; then echo "$d"; return; fi
  done
  echo /usr/lib/jvm/java-17-openjdk-amd64
}

# --- Fetching and unpacking (serialised by a lock on the cache) ------------

mvn_in_cache() { # mvn ARGS... (output to the caller's log)
  timeout 900 mvn -B -q -U -Dmaven.repo.local="$cache/m2" "$@"
}

# The file of a fetched artifact in the local repository:
# GROUP ARTIFACT VERSION TYPE [CLASSIFIER]
m2_path() {
  echo "$cache/m2/${1//.//}/$2/$3/$2-$3${5:+-$5}.$4"
}

# Maven's first error, shortened to its reason.
maven_error() { # LOG
  grep -m1 'ERROR' "$1" | sed -e 's/\x1b\[[0-9;]*m//g' -e 's/^.*[Cc]ouldn.t download artifact: //' -e 's/^\[ERROR\] //' | cut -c1-200
}

fetch_artifact() { # GROUP:ARTIFACT:VERSION:TYPE[:CLASSIFIER] LOG
  local coords=$1 out=$2
  local g a v t c
  IFS=: read -r g a v t c <<<"$coords"
  [ -f "$(m2_path "$g" "$a" "$v" "$t" "$c")" ] && return 0
  if ! mvn_in_cache dependency:get -Dtransitive=false -Dartifact="$coords" >>"$out" 2>&1; then
    echo "download failed: $coords ($(maven_error "$out"))"
    return 1
  fi
}

fetch_with_dependencies() { # GROUP:ARTIFACT:VERSION OUTDIR LOG
  local g a v
  IFS=: read -r g a v <<<"$1"
  local work
  work=$(mktemp -d)
  cat >"$work/pom.xml" <<EOF
<project xmlns="http://maven.apache.org/POM/4.0.0"><modelVersion>4.0.0</modelVersion>
<groupId>corvantis</groupId><artifactId>real-node-fetch</artifactId><version>1</version>
<dependencies><dependency><groupId>$g</groupId><artifactId>$a</artifactId><version>$v</version></dependency></dependencies>
</project>
EOF
  if ! (cd "$work" && mvn_in_cache dependency:copy-dependencies -DincludeScope=runtime -DoutputDirectory="$2") >>"$3" 2>&1; then
    echo "download failed: $1 with its dependencies ($(maven_error "$3"))"
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
}

# Unpacks a distribution zip into DEST (its single top folder becomes DEST).
unpack_zip() { # ZIP DEST
  local tmp
  tmp=$(mktemp -d "$cache/dist/.unpack.XXXXXX")
  if ! timeout 600 unzip -q "$1" -d "$tmp"; then
    rm -rf "$tmp"
    echo "cannot unpack $1"
    return 1
  fi
  mv "$tmp"/elasticsearch-* "$2" && rmdir "$tmp"
}

# The 7.x integ-test zip has no reindex module: put one together from the
# module's published jar and its dependencies (the server's own core jar is
# already on the class path).
add_reindex_module() { # HOME VERSION LOG
  local dir=$1/modules/reindex
  mkdir -p "$dir"
  fetch_with_dependencies "org.elasticsearch.plugin:reindex-client:$2" "$dir" "$3" || return 1
  rm -f "$dir"/elasticsearch-core-*.jar
  cat >"$dir/plugin-descriptor.properties" <<EOF
description=The Reindex module adds APIs to reindex from one index to another or update documents in place.
version=$2
name=reindex
classname=org.elasticsearch.reindex.ReindexPlugin
java.version=1.8
elasticsearch.version=$2
extended.plugins=
has.native.controller=false
EOF
}

# 1.x reads the JVM's boot class path at start, which Java 9 and later refuse
# to give; rebuild that one class from the published sources so that it asks
# first whether the JVM has one.
patch_jvm_info() { # HOME VERSION LOG
  local src=$1/patch-src cls=$1/patch
  fetch_artifact "org.elasticsearch:elasticsearch:$2:jar:sources" "$3" || return 1
  local sources_jar
  sources_jar=$(m2_path org.elasticsearch elasticsearch "$2" jar sources)
  mkdir -p "$src" "$cls"
  local file=org/elasticsearch/monitor/jvm/JvmInfo.java
  (cd "$src" && unzip -q -o "$sources_jar" "$file") || { echo "cannot unpack $file from $sources_jar"; return 1; }
  sed -i 's/info\.bootClassPath = runtimeMXBean\.getBootClassPath();/info.bootClassPath = runtimeMXBean.isBootClassPathSupported() ? runtimeMXBean.getBootClassPath() : "";/' "$src/$file"
  grep -q 'isBootClassPathSupported' "$src/$file" || { echo "the JVM information class of $2 is not the one expected"; return 1; }
  if ! "$(java_home)/bin/javac" -nowarn -d "$cls" -cp "$1/lib/*" "$src/$file" >>"$3" 2>&1; then
    echo "cannot compile the JVM information class of $2 (see $3)"
    return 1
  fi
}

# Makes the distribution of KIND VERSION ready in the cache; prints its folder.
# Prints the reason and fails when it cannot.
prepare_dist() { # KIND VERSION LOG
  local kind=$1 version=$2 out=$3
  local home=$cache/dist/$kind-$version
  if [ -f "$home/.corvantis-ready" ]; then echo "$home"; return 0; fi
  mkdir -p "$cache/dist" "$cache/m2"
  (
    flock -w 1800 9 || { echo "the cache $cache stayed locked"; exit 1; }
    if [ -f "$home/.corvantis-ready" ]; then exit 0; fi
    rm -rf "$home"
    case $kind in
      integ | full)
        local group=org.elasticsearch.distribution.zip
        [ "$kind" = integ ] && group=org.elasticsearch.distribution.integ-test-zip
        fetch_artifact "$group:elasticsearch:$version:zip" "$out" || exit 1
        unpack_zip "$(m2_path "$group" elasticsearch "$version" zip)" "$home" || exit 1
        mkdir -p "$home/plugins"
        if [ "$kind" = integ ] && [ "${version%%.*}" = 7 ]; then
          add_reindex_module "$home" "$version" "$out" || { rm -rf "$home"; exit 1; }
        fi
        ;;
      jar)
        mkdir -p "$home"
        fetch_with_dependencies "org.elasticsearch:elasticsearch:$version" "$home/lib" "$out" || { rm -rf "$home"; exit 1; }
        patch_jvm_info "$home" "$version" "$out" || { rm -rf "$home"; exit 1; }
        ;;
    esac
    chmod -R a+rX "$home"
    touch "$home/.corvantis-ready"
  ) 9>"$cache/.lock" || return 1
  echo "$home"
}

# --- One node --------------------------------------------------------------

ensure_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  id "$es_user" >/dev/null 2>&1 && return 0
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$es_user"
}

# Runs a command as the nodes' user (root) or as it is (anyone else).
as_es_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$es_user" --regid="$es_user" --init-groups -- "$@"
  else
    "$@"
  fi
}

random_text() { # LENGTH
  local s=""
  while [ ${#s} -lt "$1" ]; do s+=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9'); done
  echo "${s:0:$1}"
}

# curl to a node, with the credentials of RUN/curl-auth when it has them
# (read from a file, so that no password shows in the process list).
node_curl() { # RUN ARGS...
  local run=$1
  shift
  if [ -f "$run/curl-auth" ]; then
    curl -s -K "$run/curl-auth" "$@"
  else
    curl -s "$@"
  fi
}

# Writes the node's elasticsearch.yml and JVM options into NODE/config (NODE:
# the node's own folder, RUN/node).
configure_node() { # NAME MAJOR HOME NODE INDEX SECURITY CLUSTER
  local name=$1 major=$2 home=$3 node=$4 index=$5 security=$6 cluster=$7
  local http_from=$((http_port_base + index * port_block)) tr_from=$((transport_port_base + index * port_block))
  mkdir -p "$node/config" "$node/data" "$node/logs" "$node/tmp" "$node/plugins" "$node/pid"
  if [ -d "$home/config" ]; then cp -r "$home/config/." "$node/config/"; fi
  {
    echo "cluster.name: $cluster"
    echo "node.name: corvantis-$name"
    echo "path.data: $node/data"
    echo "path.logs: $node/logs"
    echo "network.host: 127.0.0.1"
    echo "http.port: $http_from-$((http_from + port_block - 1))"
    if [ "$major" -ge 7 ]; then echo -n "transport.port: "; else echo -n "transport.tcp.port: "; fi
    echo "$tr_from-$((tr_from + port_block - 1))"
    if [ "$major" -ge 5 ]; then
      echo "discovery.type: single-node"
    else
      echo "discovery.zen.ping.multicast.enabled: false"
      echo "discovery.zen.minimum_master_nodes: 1"
    fi
    if [ "$major" = 1 ]; then echo "path.plugins: $node/plugins"; fi
    echo "cluster.routing.allocation.disk.threshold_enabled: false"
    if [ "$major" -ge 6 ]; then
      if [ "$security" = none ]; then echo "xpack.security.enabled: false"; else echo "xpack.security.enabled: true"; fi
    fi
    if [ "$security" = tls ]; then
      # HTTPS with the key and certificate of make_certificates; the
      # transport layer stays plain on a single node bound to loopback.
      echo "xpack.security.http.ssl.enabled: true"
      echo "xpack.security.http.ssl.key: certs/node.key"
      echo "xpack.security.http.ssl.certificate: certs/node.crt"
    fi
    # Machine learning starts a native controller process the tests never use.
    if [ "$major" = 6 ]; then echo "xpack.ml.enabled: false"; fi
  } >"$node/config/elasticsearch.yml"
  if [ -f "$home/config/jvm.options" ]; then
    # The heap comes from ES_JAVA_OPTS; Java 17 has no CMS collector; no GC
    # logs or heap dumps in the working folder.
    grep -v -E '^-Xm[sx]|CMS|ConcMarkSweep|^-server|Xlog:gc|Xloggc|PrintGC|PrintTenuring|GCLogFile|HeapDump' \
      "$home/config/jvm.options" >"$node/config/jvm.options"
  fi
}

# Starts the node in the background in a session of its own; the process id
# (which the launch script and then the JVM keep) goes to RUN/launcher.pid.
# The node writes its server process id to RUN/node/pid/es.pid itself.
launch_node() { # MAJOR HOME RUN
  local major=$1 home=$2 run=$3 jh
  local node=$run/node
  jh=$(java_home)
  local envs=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$node" LANG=C.UTF-8
    JAVA_HOME="$jh" ES_JAVA_HOME="$jh" ES_PATH_CONF="$node/config" ES_TMPDIR="$node/tmp")
  local cmd=()
  case $major in
    1)
      cmd=("$jh/bin/java" -Xms512m -Xmx512m -XX:+UseG1GC -Djava.awt.headless=true -Dfile.encoding=UTF-8
        -Djava.io.tmpdir="$node/tmp" -Des.path.home="$node" -Des.path.conf="$node/config"
        -Des.foreground=yes -Des.pidfile="$node/pid/es.pid"
        -cp "$home/patch:$home/lib/*" org.elasticsearch.bootstrap.Elasticsearch)
      ;;
    2)
      envs+=(ES_HEAP_SIZE=512m ES_GC_OPTS=-XX:+UseG1GC JAVA_OPTS=-Djava.io.tmpdir="$node/tmp")
      cmd=("$home/bin/elasticsearch" -p "$node/pid/es.pid" -Des.path.conf="$node/config")
      ;;
    5)
      envs+=("ES_JAVA_OPTS=-Xms512m -Xmx512m -XX:+UseG1GC" ES_JVM_OPTIONS="$node/config/jvm.options")
      cmd=("$home/bin/elasticsearch" -p "$node/pid/es.pid" -Epath.conf="$node/config")
      ;;
    *)
      envs+=("ES_JAVA_OPTS=-Xms512m -Xmx512m")
      cmd=("$home/bin/elasticsearch" -p "$node/pid/es.pid")
      ;;
  esac
  local runner=()
  if [ "$(id -u)" -eq 0 ]; then runner=(setpriv --reuid="$es_user" --regid="$es_user" --init-groups --); fi
  (cd "$run" && exec setsid "${runner[@]}" "${envs[@]}" "${cmd[@]}" >"$run/out.log" 2>&1 </dev/null) &
  echo $! >"$run/launcher.pid"
}

# True when PID is alive and is one of this node's processes.
node_process() { # PID RUN
  [[ $1 =~ ^[0-9]+$ ]] && [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF "$2/"
}

# True while PID runs (a process that ended but was not yet waited for does not).
process_alive() { # PID
  local state
  [[ $1 =~ ^[0-9]+$ ]] && state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) && [ "${state:0:1}" != Z ]
}

# Stops the node of RUN by its process ids: TERM, then KILL after 30 s.
stop_node() { # RUN
  local run=$1 pids=() f p
  # pid/es.pid: where a node started by an earlier version of this script keeps it.
  for f in node/pid/es.pid pid/es.pid launcher.pid; do
    p=$(cat "$run/$f" 2>/dev/null)
    if node_process "$p" "$run" && [[ " ${pids[*]} " != *" $p "* ]]; then pids+=("$p"); fi
  done
  rm -f "$run/launcher.pid"
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null
  local i alive
  for i in $(seq 1 60); do
    alive=()
    for p in "${pids[@]}"; do node_process "$p" "$run" && alive+=("$p"); done
    [ ${#alive[@]} -eq 0 ] && break
    sleep 0.5
  done
  if [ ${#alive[@]} -gt 0 ]; then kill -KILL "${alive[@]}" 2>/dev/null; fi
  rm -f "$run/node/pid/es.pid" "$run/pid/es.pid"
  echo "${pids[*]}"
}

# The node's own log, or the launcher's output when it has none yet.
node_log() { # RUN
  local f
  for f in "$1"/node/logs/corvantis-real-*.log; do
    case $f in *deprecation* | *slowlog* | *_audit* | *server.json | *_index_*) continue ;; esac
    [ -s "$f" ] && { echo "$f"; return; }
  done
  if [ -s "$1/out.log" ]; then echo "$1/out.log"; else echo "$1/start.log"; fi
}

# A certificate authority of the node's own and a server certificate that it
# signs for 127.0.0.1 and localhost, as a default 8.x install makes them:
# RUN/ca.crt is what a client trusts; the node's key and certificate go to
# CONF/certs. The authority's key is thrown away once it has signed.
make_certificates() { # NAME RUN CONF
  local name=$1 run=$2 certs=$3/certs
  mkdir -p "$certs" || return 1
  printf '%s\n' 'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature,keyEncipherment' \
    'extendedKeyUsage=serverAuth' 'subjectAltName=IP:127.0.0.1,DNS:localhost' >"$run/node.ext"
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Corvantis real node $name CA" \
    -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' \
    -keyout "$run/ca.key" -out "$run/ca.crt" &&
    openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout "$certs/node.key" -out "$run/node.csr" &&
    openssl x509 -req -in "$run/node.csr" -CA "$run/ca.crt" -CAkey "$run/ca.key" -set_serial "0x$(openssl rand -hex 8)" \
      -days 30 -extfile "$run/node.ext" -out "$certs/node.crt"
  local rc=$?
  rm -f "$run/ca.key" "$run/node.csr" "$run/node.ext"
  return $rc
}

# One node from start to its line in the nodes file. Writes RUN/result:
# "ok<TAB><nodes file line>" or "failed<TAB><reason>", and RUN/timing.
# RUN (the working folder's entry for the node) is the running user's; the
# node's own files are in RUN/node, which belongs to the node's user.
start_node() { # NAME MAJOR VERSION KIND SECURITY INDEX
  local name=$1 major=$2 version=$3 kind=$4 security=$5 index=$6
  local run=$real_dir/$name
  local node=$run/node
  local out=$run/start.log
  local t0=$SECONDS
  exec 2>>"$out"
  fail() {
    printf 'failed\t%s\n' "$1" >"$run/result"
    stop_node "$run" >/dev/null
    return 1
  }

  local home
  home=$(prepare_dist "$kind" "$version" "$out") || { fail "$home"; return 1; }
  local t_fetched=$SECONDS

  # Root runs the node as the unprivileged user, who cannot reach a cache
  # under root's home: give the node a copy (hard links where possible).
  if [ "$(id -u)" -eq 0 ] && ! as_es_user test -r "$home/.corvantis-ready" 2>/dev/null; then
    cp -al "$home" "$run/home" 2>/dev/null || cp -a "$home" "$run/home" || { fail "cannot copy $home"; return 1; }
    home=$run/home
  fi

  local user=- password=- ca_file=- scheme=http
  local cluster
  cluster=corvantis-real-$name-$(random_text 8 | tr 'A-Z' 'a-z')
  configure_node "$name" "$major" "$home" "$node" "$index" "$security" "$cluster"
  local tool_env=(env ES_PATH_CONF="$node/config" JAVA_HOME="$(java_home)" ES_JAVA_HOME="$(java_home)" timeout 120)
  case $security in
    native)
      local boot_password
      boot_password=$(random_text 24)
      user=corvantis
      password=$(random_text 24)
      local keystore=("${tool_env[@]}" "$home/bin/elasticsearch-keystore")
      if ! (cd "$run" && "${keystore[@]}" create >>"$out" 2>&1 &&
        printf '%s' "$boot_password" | "${keystore[@]}" add -x bootstrap.password >>"$out" 2>&1); then
        fail "cannot write the keystore (see $out)"
        return 1
      fi
      printf 'user = "elastic:%s"\n' "$boot_password" >"$run/curl-auth"
      ;;
    tls)
      scheme=https
      user=corvantis
      password=$(random_text 24)
      ca_file=$run/ca.crt
      if ! make_certificates "$name" "$run" "$node/config" >>"$out" 2>&1; then
        fail "cannot make the certificates with openssl (see $out)"
        return 1
      fi
      # The password goes in on standard input, never on a command line.
      if ! (cd "$run" && printf '%s\n%s\n' "$password" "$password" |
        "${tool_env[@]}" "$home/bin/elasticsearch-users" useradd "$user" -r superuser >>"$out" 2>&1); then
        fail "cannot add the file-realm user $user (see $out)"
        return 1
      fi
      printf 'user = "%s:%s"\ncacert = "%s"\n' "$user" "$password" "$ca_file" >"$run/curl-auth"
      ;;
  esac
  if [ "$(id -u)" -eq 0 ]; then chown -R "$es_user:" "$node" || { fail "cannot hand $node to $es_user"; return 1; }; fi
  chmod 700 "$node"

  launch_node "$major" "$home" "$run"

  # Find the port it bound (the first free one of its block) by its cluster
  # name, then wait for the cluster to be yellow.
  local http_from=$((http_port_base + index * port_block)) port="" p deadline=$((SECONDS + start_timeout))
  while :; do
    if ! process_alive "$(cat "$run/launcher.pid")"; then
      fail "the node stopped while starting"
      return 1
    fi
    if [ -z "$port" ]; then
      for p in $(seq "$http_from" $((http_from + port_block - 1))); do
        if node_curl "$run" -m 2 "$scheme://127.0.0.1:$p/" 2>/dev/null | grep -q "\"cluster_name\" *: *\"$cluster\""; then
          port=$p
          break
        fi
      done
    fi
    if [ -n "$port" ] && node_curl "$run" -m 20 "$scheme://127.0.0.1:$port/_cluster/health?wait_for_status=yellow&timeout=10s" 2>/dev/null |
      grep -q '"timed_out" *: *false'; then
      break
    fi
    if [ $SECONDS -ge $deadline ]; then
      fail "did not come up within ${start_timeout} s"
      return 1
    fi
    sleep 1
  done
  local base=$scheme://127.0.0.1:$port

  if [ "$security" = native ]; then
    local status
    status=$(printf '{"password":"%s","roles":["superuser"],"full_name":"Corvantis tests"}' "$password" |
      node_curl "$run" -m 30 -o "$run/user-answer.json" -w '%{http_code}' -X PUT -H 'Content-Type: application/json' \
        --data-binary @- "$base/_xpack/security/user/$user")
    if [ "$status" != 200 ]; then
      fail "cannot create the user $user: HTTP $status $(head -c 300 "$run/user-answer.json")"
      return 1
    fi
    printf 'user = "%s:%s"\n' "$user" "$password" >"$run/curl-auth"
  fi

  local number
  number=$(node_curl "$run" -m 20 "$base/" | grep -o '"number" *: *"[^"]*"' | head -n1 | sed 's/.*"\([^"]*\)"$/\1/')
  if [ -z "$number" ]; then
    fail "GET / at $base gave no version.number"
    return 1
  fi
  printf 'fetch and unpack %d s, start %d s\n' $((t_fetched - t0)) $((SECONDS - t_fetched)) >"$run/timing"
  printf 'ok\t%s\t%s\t%s\t%s\t%s\t%s\n' "$major" "$number" "$base" "$user" "$password" "$ca_file" >"$run/result"
}

# --- The working folder ----------------------------------------------------

# True when no one but the running user (or root) can change what DIR and the
# folders above it hold: each is a real folder of that user or of root, and
# one that others may write to is sticky (as /tmp is). Says why not.
private_path() { # DIR
  local d=$1 me owner mode
  me=$(id -u)
  while :; do
    if [ ! -e "$d" ] && [ ! -L "$d" ]; then
      log "$d does not exist"
      return 1
    fi
    if [ -L "$d" ] || [ ! -d "$d" ]; then
      log "$d is a symbolic link or not a folder"
      return 1
    fi
    read -r owner mode < <(stat -c '%u %a' -- "$d") || return 1
    if [ "$owner" != "$me" ] && [ "$owner" != 0 ]; then
      log "$d belongs to another user"
      return 1
    fi
    # Writable by group or others and not sticky: someone else could swap what is inside.
    if (((8#$mode & 8#022) != 0 && (8#$mode & 8#1000) == 0)); then
      log "others may write to $d"
      return 1
    fi
    [ "$d" = / ] && return 0
    d=$(dirname -- "$d")
  done
}

# Sets real_dir and nodes_file. For start (ACTION start) the folder is made
# when missing: CORVANTIS_REAL_DIR, else the one this clone noted (when it is
# still there and the running user's), else a new one from mktemp -d. For the
# other commands it must exist already. In every case the folder itself must
# be the running user's, not a link, and reachable by no one else to change.
use_real_dir() { # ACTION
  local action=$1 dir
  if [ -n "${CORVANTIS_REAL_DIR:-}" ]; then
    dir=$CORVANTIS_REAL_DIR
    case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
    case $dir in / | //*) log "CORVANTIS_REAL_DIR must name a folder of its own"; return 1 ;; esac
    if [ "$action" = start ] && [ ! -e "$dir" ] && [ ! -L "$dir" ]; then
      # Only the last part is made: mkdir fails when anything is in its place.
      private_path "$(dirname -- "$dir")" || { log "refused as the parent of the working folder $dir"; return 1; }
      mkdir -m 700 -- "$dir" || return 1
    fi
  else
    if [ -f "$dir_note" ] && [ ! -L "$dir_note" ]; then dir=$(head -n 1 -- "$dir_note"); fi
    if [ "$action" = start ] && { [ -z "${dir:-}" ] || [ ! -d "$dir" ] || [ -L "$dir" ] || [ ! -O "$dir" ]; }; then
      dir=$(mktemp -d "${TMPDIR:-/tmp}/corvantis-real.XXXXXX") || return 1
      printf '%s
' "$dir" >"$dir_note.$$" && mv -f -- "$dir_note.$$" "$dir_note"
    fi
    if [ -z "${dir:-}" ]; then
      log "no working folder: start has not run in this clone, and CORVANTIS_REAL_DIR is not set"
      return 1
    fi
  fi
  if ! private_path "$dir" || { [ ! -O "$dir" ] && log "$dir belongs to another user"; }; then
    log "refused as the working folder: $dir; CORVANTIS_REAL_DIR can name a folder of your own"
    return 1
  fi
  real_dir=$dir
  nodes_file=$real_dir/nodes.tsv
}

# --- Commands --------------------------------------------------------------

# The nodes named (all when none): lines "name major version kind security index".
selected_nodes() {
  local i=0 n want
  for n in "${all_nodes[@]}"; do
    set -- $n
    if [ $# -gt 0 ] && [ ${#wanted[@]} -gt 0 ]; then
      local hit=false
      for want in "${wanted[@]}"; do [ "$want" = "$1" ] && hit=true; done
      [ "$hit" = true ] || { i=$((i + 1)); continue; }
    fi
    echo "$n $i"
    i=$((i + 1))
  done
}

check_names() {
  local want n known
  for want in "${wanted[@]}"; do
    known=false
    for n in "${all_nodes[@]}"; do [ "${n%% *}" = "$want" ] && known=true; done
    if [ "$known" = false ]; then
      log "unknown node '$want'; the nodes are: $(for n in "${all_nodes[@]}"; do printf '%s ' "${n%% *}"; done)"
      exit 2
    fi
  done
}

cmd_stop() {
  local run pids
  for run in "$real_dir"/*/; do
    run=${run%/}
    [ -L "$run" ] && continue
    [ -f "$run/launcher.pid" ] || [ -f "$run/node/pid/es.pid" ] || [ -f "$run/pid/es.pid" ] || continue
    pids=$(stop_node "$run")
    [ -n "$pids" ] && log "stopped node ${run##*/} (process $pids)"
    rm -rf "$run/node/data"
  done
  rm -f "$nodes_file"
}

cmd_fetch() {
  ensure_packages || { log "cannot install the packages the nodes need"; exit 1; }
  mkdir -p "$cache"
  local line rc=0 home
  while read -r name major version kind security index; do
    if home=$(prepare_dist "$kind" "$version" "$cache/fetch.log"); then
      log "node $name: $version ready in $home"
    else
      log "node $name: $home"
      rc=1
    fi
  done < <(selected_nodes)
  exit $rc
}

cmd_start() {
  ensure_packages || { log "cannot install the packages the nodes need"; exit 1; }
  ensure_user || { log "cannot create the user $es_user"; exit 1; }
  cmd_stop
  mkdir -p "$cache" || exit 1
  # Root lets the nodes' user pass through to each node's own folder; no one
  # else may list or change anything here.
  if [ "$(id -u)" -eq 0 ]; then chmod 711 "$real_dir"; else chmod 700 "$real_dir"; fi
  if ! as_es_user test -x "$real_dir" 2>/dev/null; then
    log "the user $es_user cannot reach $real_dir: set CORVANTIS_REAL_DIR to a folder it can reach (e.g. under /tmp)"
    exit 1
  fi

  local starters=() names=() line
  trap 'kill "${starters[@]}" 2>/dev/null; wait; cmd_stop; exit 130' INT TERM
  while read -r line; do
    set -- $line
    rm -rf "${real_dir:?}/$1"
    mkdir -- "$real_dir/$1" || exit 1
    if [ "$(id -u)" -eq 0 ]; then chmod 711 "$real_dir/$1"; fi
    start_node "$@" &
    starters+=($!)
    names+=("$line")
  done < <(selected_nodes)
  wait
  trap - INT TERM

  # The nodes file first, then what happened to each node.
  local tmp=$real_dir/.nodes.tsv.$$ rc=0 result run reason summary=()
: >"$tmp"
  for line in "${names[@]}"; do
    set -- $line
    run=$real_dir/$1
    result=$(cat "$run/result" 2>/dev/null || printf 'failed\tno result')
    if [ "${result%%$'\t'*}" = ok ]; then
      printf '%s\n' "${result#ok$'\t'}" >>"$tmp"
      IFS=$'\t' read -r _ _ number base user _ ca <<<"$result"
      local extra=""
      [ "$user" != - ] && extra=", security on, user $user"
      [ "${ca:--}" != - ] && extra+=", its CA in $ca"
      summary+=("node $1: version.number $number at $base$extra ($(cat "$run/timing"))")
    else
      reason=${result#failed$'\t'}
      printf '# failed %s %s %s\n' "$2" "$3" "$reason" >>"$tmp"
      local logfile
      logfile=$(node_log "$run")
      summary+=("node $1 ($3) FAILED: $reason"$'\n'"  last lines of $logfile:"$'\n'"$(tail -n 20 "$logfile" 2>/dev/null | cut -c1-400 | sed 's/^/    /')")
      rc=1
    fi
  done
  mv "$tmp" "$nodes_file"
  for line in "${summary[@]}"; do log "$line"; done
  log "nodes file: $nodes_file; for the tests: export CORVANTIS_REAL_NODES=$nodes_file"
  exit $rc
}

mode=${1:-}
shift || true
wanted=("$@")
case $mode in
  start) check_names; use_real_dir start || exit 2; cmd_start ;;
  stop) use_real_dir stop || exit 2; cmd_stop ;;
  status)
    use_real_dir status || exit 2
    if [ -f "$nodes_file" ]; then cat "$nodes_file"; else log "no nodes file at $nodes_file"; exit 1; fi
    ;;
  fetch) check_names; cmd_fetch ;;
  *) log "usage: $0 start [NAME...] | stop | status | fetch [NAME...]"; exit 2 ;;
esac
