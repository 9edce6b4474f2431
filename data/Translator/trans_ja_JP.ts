<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="zh_CN">
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>色斑点検出</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI欠陥検出</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>温度検出</translation>
    </message>
</context>
</TS>
