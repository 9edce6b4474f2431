#!/usr/bin/python3
"""Writes a small feature network with the layout the AI defect check expects.

Input: one image, 3 channels, any height and width (multiples of 32).
Outputs: four dense-block concatenations at 1/4, 1/8, 1/16 and 1/32 of the input,
named as the check looks them up. Weights come from a fixed seed, so the file is
the same on every run.

usage: make_ai_model.py <output.onnx>
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

rng = np.random.default_rng(20240611)
nodes, inits = [], []
count = [0]


def name(prefix):
    count[0] += 1
    return f"{prefix}_{count[0]}"


def conv(x, cin, cout, k, stride=1, act=True):
    w = name("w")
    b = name("b")
    inits.append(numpy_helper.from_array(
        (rng.standard_normal((cout, cin, k, k)) / np.sqrt(cin * k * k)).astype(np.float32), w))
    inits.append(numpy_helper.from_array((rng.standard_normal(cout) * 0.1).astype(np.float32), b))
    y = name("conv")
    nodes.append(helper.make_node("Conv", [x, w, b], [y], kernel_shape=[k, k], strides=[stride, stride],
                                  pads=[k // 2] * 4, name=y))
    if not act:
        return y
    z = name("tanh")
    nodes.append(helper.make_node("Tanh", [y], [z], name=z))
    return z


def pool(x):
    y = name("pool")
    nodes.append(helper.make_node("AveragePool", [x], [y], kernel_shape=[2, 2], strides=[2, 2], name=y))
    return y


def dense_block(x, cin, growth, index):
    a = conv(x, cin, growth, 3)
    out = f"/features/denseblock{index}/Concat_output_0"
    nodes.append(helper.make_node("Concat", [x, a], [out], axis=1, name=f"/features/denseblock{index}/Concat"))
    return out, cin + growth


x = conv("input", 3, 8, 3, stride=2)      # 1/2
x = pool(x)                                # 1/4
outs = []
b1, c = dense_block(x, 8, 8, 1)            # 1/4, 16 channels
outs.append((b1, c))
x = conv(pool(b1), c, 12, 1)               # 1/8
b2, c = dense_block(x, 12, 8, 2)
outs.append((b2, c))
x = conv(pool(b2), c, 16, 1)               # 1/16
b3, c = dense_block(x, 16, 8, 3)
outs.append((b3, c))
x = conv(pool(b3), c, 16, 1)               # 1/32
b4, c = dense_block(x, 16, 8, 4)
outs.append((b4, c))

graph = helper.make_graph(
    nodes, "zel_ai_diff_test",
    [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "H", "W"])],
    [helper.make_tensor_value_info(o, TensorProto.FLOAT, [1, ch, None, None]) for o, ch in outs],
    inits)
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="corvane-tests")
model.ir_version = 7
onnx.checker.check_model(model)
onnx.save(model, sys.argv[1])
