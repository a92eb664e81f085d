#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from examples the tests use.

Run from the repository root; needs protoc for the pull replies. The seeds
are committed, so this only needs running when the examples change.
"""
import json
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def js(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def text_content(text):
    return [{"insert": text, "attributes": {"type": "text"}}]


def tag_content(before, tag):
    return [{"insert": before, "attributes": {"type": "text"}}, {"insert": "#" + tag, "attributes": {"type": "tag"}}]


# ---- WebSocket frames -------------------------------------------------------
PUSHES = {
    "sync_insert_block": {"unique_id": "n2", "type": 2, "content": tag_content("hi ", "work"),
                          "create_time": "1690000001",
                          "block_tags": [{"name": "work", "action": 1}],
                          "attachment": [{"file_id": "f1", "action": 1, "name": "a.png", "url": "https://x/a.png",
                                          "path": "o/a.png"}],
                          "quotes": [{"quote_unique_id": "n1"}]},
    "sync_update_block": {"unique_id": "n1", "type": 2, "content": text_content("edited"),
                          "attachment": [{"file_id": "f2", "action": 1, "name": "b.png"}, {"file_id": "f1", "action": 2}]},
    "sync_update_content": {"unique_id": "n1", "content": tag_content("now ", "t2"), "type": "1",
                            "block_tags": [{"name": "t2", "action": 1}]},
    "sync_update_todo": {"unique_id": "n1", "is_todo": 1},
    "sync_update_collect": {"unique_id": "n1", "is_collect": 1},
    "sync_update_status": {"unique_id": "n1", "status": 2},
    "sync_update_tag": {"old_name": "old", "new_name": "new", "block_content": []},
    "sync_update_attach": {"unique_id": "n1", "file_id": "f1"},
    "sync_update_user_info": {"avatar": "https://x/me.png", "name": "新名字"},
    "sync_delete_tag": {"name": "old", "is_only_delete": 1},
    "sync_manager_tag": {"name": "p", "is_pinned": 1, "create_time": 1690000000},
    "asr_result": {"text": "你好"},
    "sync_relates": ["n1", "n2"],
    "sync_parse": {"unique_id": "n1", "type": 31, "resources": "null",
                   "content": [{"insert": "讲了 #a 和 #b\n"}]},
    "sync_stop_parse": {"unique_id": "n1"},
    "sync_user_portrait": {"unique_id": "p1", "is_show_portrait": True},
}
for event, content in PUSHES.items():
    put("push_frame", event, js({"code": 100, "event": event, "message": "1700000100",
                                 "content": js(content), "requestId": ""}))
put("push_frame", "reply", js({"code": 200, "event": "sync_update_content", "requestId": "r1", "message": "ok",
                               "content": ""}))
put("push_frame", "refused", js({"code": 401, "event": "", "message": "token expired"}))
put("push_frame", "ping", js({"code": 200, "event": "ping", "requestId": "p1"}))

# ---- pull replies (protobuf) -----------------------------------------------
BLOCKS = r'''
data {
  id: "n1" content: "[{\"insert\":\"pulled \",\"attributes\":{\"type\":\"text\"}},{\"insert\":\"#work\",\"attributes\":{\"type\":\"tag\"}}]"
  attachment { file_id: "f1" filename: "a.png" filesize: 482113 url: "https://cdn.test/u1/a.png" path: "u1/a.png" }
  tags: "work" attr: "{\"color\":\"red\"}" is_collect: 1 todo_time: "" status: 1
  create_time: 1690000000 update_time: 1700000000 is_todo: 0 type: 2 parent_id: ""
  block_quotes { unique_id: "n1" quote_unique_id: "n0" }
}
data { id: "n2" content: "[]" status: 2 create_time: 1690000001 update_time: 1690000002 type: 1
  attachment { file_id: "v1" filename: "v.mp4" file_duration: 12 path: "u1/v.mp4" } }
max_update_time: 1700000000 code: 100 msg: "ok" total: 2
'''
TAGS = r'''
data { name: "work" is_pinned: 1 update_time: 1700000000 create_time: 1690000000 }
data { name: "old" update_time: 1600000000 create_time: 1590000000 }
data { name: "周末" }
max_update_time: 1700000000 code: 100 total: 3
'''
proto_dir = os.path.join(ROOT, "src", "db", "proto")


def encode(message, proto, text):
    return subprocess.run(["protoc", "--encode=" + message, "-I", proto_dir, os.path.join(proto_dir, proto)],
                          input=text.encode(), check=True, capture_output=True).stdout


put("pull_reply", "notes", b"\x00" + encode("pk_block_list.PkBlockList", "pk_block_list.proto", BLOCKS))
put("pull_reply", "tags", b"\x01" + encode("pk_user_tag.PkUserTag", "pk_user_tag.proto", TAGS))
put("pull_reply", "notes-refused", b"\x00" + encode("pk_block_list.PkBlockList", "pk_block_list.proto",
                                                    'code: 500 msg: "busy"'))

# ---- a note's Delta ---------------------------------------------------------
DELTAS = {
    "text-and-tag": tag_content("hi ", "work") + [{"insert": "\n"}],
    "marks": [{"insert": "bold", "attributes": {"bold": True}}, {"insert": " and "},
              {"insert": "link", "attributes": {"link": "https://example.com", "type": "link"}},
              {"insert": "\n", "attributes": {"header": 1}}],
    "lists": [{"insert": "one"}, {"insert": "\n", "attributes": {"list": "bullet"}}, {"insert": "two"},
              {"insert": "\n", "attributes": {"list": "checked"}}, {"insert": "three"},
              {"insert": "\n", "attributes": {"list": "unchecked", "indent": 1}}],
    "quote": [{"insert": "看这条 "}, {"insert": {"quote": {"unique_id": "n0", "title": "旧笔记"}},
                                     "attributes": {"type": "quote"}}, {"insert": "\n"}],
    "embed": [{"insert": {"image": "u1/a.png"}}, {"insert": "周末的照片😀\n"}],
    "empty": [],
}
for name, delta in DELTAS.items():
    put("note_delta", name, js(delta))
put("note_delta", "null", "null")

# ---- attachment columns ------------------------------------------------------
picture = ('{"id":"f1","path":"u1/f1/a.jpg","url":"https://cdn.test/u1/a.jpg","name":"a.jpg","size":482113,'
           '"action":0,"create_time":"1700000000"}')
ATTACH = {
    "three-pictures": "[" + ",".join([picture] * 3) + "]",
    "own-form": ('[{"action":1,"create_time":"1700000000","file_duration":null,"id":"f2","isTranslationText":null,'
                 '"locationPath":"/home/u/f2.png","locationThumbPath":null,"meta_info":null,"name":"f2.png",'
                 '"path":"/home/u/f2.png","size":10,"translationText":null,"url":"/home/u/f2.png"}]'),
    "odd-kinds": ('[{"id":7,"file_id":12,"size":" 42 ","action":"1","isTranslationText":"0","create_time":1700000000,'
                  '"name":-5,"path":true,"url":false}]'),
    "escapes": r'[{"name":"a\"b\\c\/d\be\ff\ng\rh\ti","path":"C:\\pictures\\a.png"}]',
    "durations": '[{"duration":5,"file_duration":9},{"file_duration":9},{"file_duration":null},{"duration":"7"}]',
    "unicode-escape": r'[{"name":"\u5468\u672b"}]',
    "largest": '[{"size":999999999999999,"action":-999999999999999}]',
}
for name, text in ATTACH.items():
    put("gallery_attachments", name, text)

# ---- the settings file ------------------------------------------------------
put("settings_file", "full", """env=test
[test]
httpBase=http://127.0.0.1:8080
wsUrl=ws://127.0.0.1:8081/ws
ossTokenHost=http://127.0.0.1:8082
trackUrl=http://127.0.0.1:8083/track
[release]
httpBase=https://api.example.com
[secrets]
ossPrivateKeyFile=/home/u/.config/key.pem
guestPhone=10000000000
guestCode=0000
[links]
userAgreement=https://example.com/agreement
privacyPolicy=https://example.com/privacy
aboutUs=https://example.com/about
downloadPage=https://example.com/download
[update]
publicKeyFile=/home/u/.config/update.pem
""")
put("settings_file", "quoted", 'env="pre"\n[pre]\nhttpBase="http://127.0.0.1:1/a b"\n; a comment\n')

# ---- local messages ---------------------------------------------------------
put("local_message", "second-start", b"\x00" + js(["/usr/bin/parvok", "--open", "笔记"]).encode())
gallery = {"action": "sendPhotoViewImageData", "part": 0, "parts": 1, "index": 0,
           "pictures": [{"id": "f1", "path": "u1/f1.png", "url": "https://cdn.test/f1.png"}]}
call = {"type": "call", "method": "onSend", "arguments": js(gallery)}
control = {"type": "control", "command": "setFrame", "arguments": {"x": 10, "y": 20, "width": 400, "height": 300}}
put("local_message", "to-sub-window", b"\x01" + (js(call) + "\n" + js(control) + "\n" +
                                                 js({"type": "control", "command": "setTitle",
                                                     "arguments": {"title": "预览"}}) + "\n").encode())
put("local_message", "to-main-window", b"\x02" + (js({"type": "call", "method": "onReceived", "arguments": js(
    {"action": "sendMainInputText", "mainContent": text_content("hi"), "mainContentStr": "hi"})}) + "\n").encode())
put("local_message", "start-arguments", b"\x03" + b"2\x00" + js({"args2": js(gallery)}).encode())

# ---- WAV and picture headers ------------------------------------------------
import struct
pcm = b"\x00\x01" * 160
wav = (b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 16000, 32000, 2, 16)
       + b"data" + struct.pack("<I", len(pcm)) + pcm)
put("media_header", "wav", b"\x01" + wav)
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c63f8ffff3f0005fe02fea7d6a48e0000000049454e44ae426082")
put("media_header", "png", b"\x00" + png)
gif = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
put("media_header", "gif", b"\x00" + gif)
bmp = (b"BM" + struct.pack("<IHHI", 58, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0)
       + b"\x00\x00\xff\x00")
put("media_header", "bmp", b"\x00" + bmp)

# ---- service replies --------------------------------------------------------
def reply(data):
    return js({"code": 200, "msg": "success", "data": data})


put("service_reply", "user-info", b"\x00" + reply({"user_id": "u1", "token": "t", "namespace": "ns1",
                                                   "user_name": "测试用户", "avatar": "https://x/me.png"}).encode())
put("service_reply", "user-info-as-text", b"\x00" + reply(js({"user_id": "u1", "user_name": "x"})).encode())
put("service_reply", "version", b"\x01" + reply({"latest_version": "1.2.4", "valid_version": "1.0.0",
                                                 "download_url": "https://example.com/p.deb",
                                                 "change_blog": "修复。\n改进。"}).encode())
put("service_reply", "update-notice", b"\x01" + js({"code": 403, "data": {"latest_version": "9.0.0",
                                                                        "is_force": 1}}).encode())
put("service_reply", "ai-pieces", b"\x02" + reply([
    {"unique_id": "a1", "dialogue_id": "d1", "message": "你"},
    {"unique_id": "a1", "dialogue_id": "d1", "message": "好", "usage": {"prompt_tokens": 3, "total_tokens": 5}},
    {"unique_id": "a1", "dialogue_id": "d1", "is_stop": True}]).encode())
put("service_reply", "extraction", b"\x03" + reply({"unique_id": "n1", "type": 2, "resources": [
    {"attachment": {"file_id": "f7", "name": "a.mp4", "path": "u1/a.mp4"}, "resources": "https://cdn.example.com/a.mp4"}],
    "content": [{"insert": "讲了 #a 和 #b\n"}]}).encode())
put("service_reply", "extraction-failed", b"\x03" + reply({"unique_id": "n1", "type": 31, "resources": "null",
                                                           "content": ""}).encode())
