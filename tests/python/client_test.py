#!/usr/bin/python3
"""Drives the test cluster with a real client: Debian's python3-elasticsearch.

usage: client_test.py TESTCLUSTER_EXECUTABLE MAJOR_VERSION

Starts the test cluster of that major version on a free port with its
demonstration data and Basic authentication, sends it every call the
program's own requests stand for through the official client (which checks
that it talks to a real server), reads each answer through the client, and
stops the cluster. Exits with a message and status 1 at the first answer the
client refuses or reads wrong. Run it with Debian's /usr/bin/python3: a
python3 found earlier on PATH may not see Debian's packages.
"""

import os
import secrets
import subprocess
import sys
import warnings

try:
    import elasticsearch
    from elasticsearch import Elasticsearch
except ImportError as error:  # the package is part of the set-up script's list
    sys.exit("python3-elasticsearch is missing (%s); install it with scripts/setup.sh" % error)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def start_cluster(executable, major, password):
    environment = dict(os.environ, TESTCLUSTER_PASSWORD=password)
    process = subprocess.Popen(
        [executable, "--version", str(major), "--port", "0", "--demo", "--user", "elastic"],
        stdout=subprocess.PIPE, env=environment, text=True)
    line = process.stdout.readline().strip()
    prefix = "Listening on "
    if not line.startswith(prefix):
        process.kill()
        process.wait()
        sys.exit("the test cluster did not start: %r" % line)
    return process, line[len(prefix):]


def drive(client, major):
    typed = major < 7  # mapping types in paths and bulk lines
    doc_type = {"doc_type": "doc"} if typed else {}

    info = client.info()
    check(info["version"]["number"].split(".")[0] == str(major), "info: version %r" % info["version"])

    # The _cat tables, as text and as JSON.
    text = client.cat.indices()
    check("customers" in text and "orders-2024" in text, "cat.indices text: %r" % text)
    verbose = client.cat.indices(v=True, h="index,docs.count,store.size", s="index", bytes="b")
    lines = verbose.splitlines()
    check(lines[0].split() == ["index", "docs.count", "store.size"], "cat.indices ?v header: %r" % lines[0])
    check([line.split()[0] for line in lines[1:]] == sorted(line.split()[0] for line in lines[1:]),
          "cat.indices s=index: %r" % lines)
    rows = client.cat.indices(format="json")
    by_name = {row["index"]: row for row in rows}
    check(by_name["customers"]["docs.count"] == "3", "cat.indices json: %r" % by_name.get("customers"))
    check(("dataset.size" in by_name["customers"]) == (major >= 8), "cat.indices json columns: %r" % rows[0])

    text = client.cat.aliases(v=True)
    check(text.splitlines()[0].split()[:2] == ["alias", "index"], "cat.aliases text: %r" % text)
    rows = client.cat.aliases(format="json")
    check({row["alias"] for row in rows} >= {"clients", "london-customers", "orders"}, "cat.aliases json: %r" % rows)

    text = client.cat.shards(h="index,shard,prirep,state,docs,store,ip,node")
    check(any(line.split()[:2] == ["customers", "0"] for line in text.splitlines()), "cat.shards text: %r" % text)
    rows = client.cat.shards(format="json")
    keys = list(rows[0].keys())
    expected = ["index", "shard", "prirep", "state", "docs", "store"] + (["dataset"] if major >= 8 else []) + ["ip", "node"]
    check(keys == expected, "cat.shards json columns: %r" % keys)
    check(any(row["state"] == "UNASSIGNED" and row["node"] is None for row in rows), "cat.shards unassigned: %r" % rows)

    # Mappings.
    mapping = client.indices.get_mapping(index="customers")
    properties = mapping["customers"]["mappings"]
    if typed:
        properties = properties["doc"]
    check("city" in properties["properties"], "get_mapping: %r" % mapping)
    answer = client.indices.put_mapping(index="customers", body={"properties": {"vip": {"type": "boolean"}}},
                                        **doc_type)
    check(answer.get("acknowledged") is True, "put_mapping: %r" % answer)
    mapping = client.indices.get_mapping(index="customers")
    check("vip" in str(mapping), "put_mapping result: %r" % mapping)

    # Search with a body.
    found = client.search(index="customers", body={"query": {"match": {"city": "London"}}})
    total = found["hits"]["total"]
    total = total["value"] if isinstance(total, dict) else total
    check(total == 1 and found["hits"]["hits"][0]["_source"]["name"] == "Ada Lovelace", "search: %r" % found)

    # Cluster health and nodes.
    health = client.cluster.health()
    check(health["status"] in ("green", "yellow", "red") and health["number_of_nodes"] == 2, "health: %r" % health)
    health = client.cluster.health(level="shards")
    check("0" in health["indices"]["customers"]["shards"], "health level=shards: %r" % health)
    nodes = client.nodes.info()
    check(len(nodes["nodes"]) == 2, "nodes.info: %r" % nodes.keys())
    stats = client.nodes.stats()
    check(all("jvm" in node for node in stats["nodes"].values()), "nodes.stats: %r" % stats.keys())

    # Security users.
    users = client.security.get_user()
    check({"elastic", "reader"} <= set(users), "security.get_user: %r" % users)
    reader = client.security.get_user(username="reader")
    check(reader["reader"]["roles"] == ["viewer"], "security.get_user(reader): %r" % reader)
    answer = client.security.change_password(username="reader", body={"password": "another-secret"})
    check(answer == {}, "security.change_password: %r" % answer)

    # Bulk and delete by query.
    action = {"index": {"_index": "orders-2024", "_id": "o-2001"}}
    if typed:
        action["index"]["_type"] = "doc"
    answer = client.bulk(body=[action, {"customer": "2", "total": 42.5}])
    check(answer["errors"] is False and answer["items"][0]["index"]["status"] == 201, "bulk: %r" % answer)
    answer = client.delete_by_query(index="orders-2024", body={"query": {"term": {"customer": "2"}}})
    check(answer["deleted"] == 1, "delete_by_query: %r" % answer)


def main():
    # The client prefers keyword arguments to a request body; the body is what
    # the program sends, so it is what is sent here.
    warnings.filterwarnings("ignore", message="The 'body' parameter is deprecated", category=DeprecationWarning)
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    executable, major = sys.argv[1], int(sys.argv[2])
    password = secrets.token_urlsafe(12)
    process, url = start_cluster(executable, major, password)
    try:
        client = Elasticsearch([url], http_auth=("elastic", password))
        drive(client, major)
    except (AssertionError, elasticsearch.ElasticsearchException) as error:
        sys.exit("client %s against test cluster %d: %s: %s"
                 % (".".join(map(str, elasticsearch.__version__)), major, type(error).__name__, error))
    finally:
        process.terminate()
        process.wait(timeout=30)
    print("client %s accepted test cluster %d" % (".".join(map(str, elasticsearch.__version__)), major))


if __name__ == "__main__":
    main()
