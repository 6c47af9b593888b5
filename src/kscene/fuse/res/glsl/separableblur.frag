uniform sampler2D texA;
uniform vec2 size;
uniform bool vertical;
uniform float radius;
uniform float falloff;
uniform float weightA;
uniform sampler2D texB;
uniform float weightB;

void main()
{
    vec2 p = gl_FragCoord.xy;
    vec4 sum = texture2D(texA, p / size);
    float norm = 1.0;
    float n = ceil(radius);
    for (float x = 1.0; x < n; x += 1.0) {
        float w = exp(-pow2(falloff * x / radius));
        vec2 offset = vertical ? vec2(0.0, x) : vec2(x, 0.0);
        sum += w * (texture2D(texA, (p + offset) / size) + texture2D(texA, (p - offset) / size));
        norm += 2.0 * w;
    }
    vec4 result = sum * weightA / norm;
    if (weightB != 0.0)
        result += texture2D(texB, p / size) * weightB;
    gl_FragColor = toTarget(result);
}
